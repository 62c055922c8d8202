// Opening the preset browser over 10,000 presets: what happens between the click on the name box and the
// list showing is one rescan of the preset folders (the catalogue, the current preset's position, the
// favourites). Target: under 200 ms.

#include "engine/TessaroAudioProcessor.h"
#include "presets/PresetNavigator.h"

#include <benchmark/benchmark.h>

namespace
{
// A preset root with 10,000 real preset files: either ten category folders ("User" and nine others) of
// 1,000 each, or all of them in "User". A hundred are favourites. The current preset is known by name
// only (a session reopened), so its file is looked for as well, and it is the last one.
struct LargeTree
{
    juce::File root;
    std::unique_ptr<TessaroAudioProcessor> processor;

    explicit LargeTree(bool flat)
    {
        root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getChildFile("varnock-bench-" + juce::Uuid().toString());
        processor = std::make_unique<TessaroAudioProcessor>(root);
        const auto text = root.getChildFile("Default.rcp").loadFileAsString();
        juce::String favourites;
        for (int folder = 0; folder < 10; ++folder)
        {
            const auto dir =
                root.getChildFile(flat || folder == 0 ? "User" : "Category " + juce::String(folder));
            dir.createDirectory();
            for (int i = 0; i < 1000; ++i)
            {
                const auto file =
                    dir.getChildFile("Preset " + juce::String(folder) + "-" + juce::String(i) + ".rcp");
                file.replaceWithText(text);
                if (i % 100 == 0)
                    favourites << file.getRelativePathFrom(root) << "\r\n";
            }
        }
        root.getChildFile("Favorites.txt").replaceWithText(favourites);
        processor->presetManager->favorites->reload();
        processor->parameters->state.setProperty("Current_Selected_Preset", "Preset 9-999", nullptr);
    }
    ~LargeTree()
    {
        processor.reset();
        root.deleteRecursively();
    }
};

void BM_OpenPresetBrowser(benchmark::State& state)
{
    LargeTree tree(state.range(0) != 0);
    PresetNavigator navigator(*tree.processor->presetManager);
    int rows = 0, current = -1;
    for (auto _ : state)
    {
        const auto scan = navigator.scan();
        rows = 0;
        for (const auto& category : scan.catalogue)
            rows += category.presetFiles.size();
        current = scan.currentIndex;
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = rows;
    state.counters["current"] = current;
}
} // namespace

BENCHMARK(BM_OpenPresetBrowser)->ArgName("flat")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
