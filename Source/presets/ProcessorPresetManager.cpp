#include "presets/ProcessorPresetManager.h"

#include "engine/ParameterTable.h"
#include "engine/StateSerialisation.h"
#include "engine/TessaroAudioProcessor.h"
#include "presets/FileReplacement.h"
#include "presets/PresetCatalogue.h"

ProcessorPresetManager::ProcessorPresetManager(TessaroAudioProcessor& p,
                                               juce::AudioProcessorValueTreeState& s, const juce::File& root)
    : processor(p), state(s), presetRoot(root)
{
    if (presetRoot.getFullPathName().isEmpty() || !presetRoot.exists())
        presetRoot.createDirectory();

    state.state.setProperty(currentPresetId, "Default", nullptr);
    state.state.setProperty(modifiedId, false, nullptr);

    favorites = std::make_unique<FavoritesManager>(presetRoot);

    const auto defaultPreset = presetRoot.getChildFile("Default" + extension);
    if (!defaultPreset.existsAsFile())
        savePresetInternal(defaultPreset);
}

juce::File ProcessorPresetManager::defaultPresetRoot()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Application Support")
        .getChildFile("QM Presets")
        .getChildFile("VarnockV3");
}

juce::String ProcessorPresetManager::getCurrentPresetName() const
{
    const juce::ScopedLock lock(processor.getStateLock());
    return state.state.getProperty(currentPresetId).toString();
}

bool ProcessorPresetManager::isModified() const
{
    const juce::ScopedLock lock(processor.getStateLock());
    return (bool)state.state.getProperty(modifiedId, false);
}

bool ProcessorPresetManager::savePresetInternal(const juce::File& file)
{
    const juce::ScopedLock lock(processor.getStateLock());
    state.state.setProperty(currentPresetId, file.getFileNameWithoutExtension(), nullptr);
    state.state.setProperty(modifiedId, false, nullptr);

    // copyState() first flushes parameter values the framework has not yet copied into the tree.
    const auto xml = state.copyState().createXml();
    if (xml == nullptr)
        return false;

    // Replaces the file as a whole only once the new text is completely on disk, so an existing preset
    // survives a failed write.
    return varnock::replaceFileAtomically(file, xml->toString());
}

bool ProcessorPresetManager::loadPreset(const juce::File& requested)
{
    auto file = requested;
    if (file.getFullPathName().isEmpty() || !file.exists())
    {
        if (dialogs.choosePresetFile)
        {
            const auto chosen = dialogs.choosePresetFile(presetRoot, "*" + extension);
            if (chosen != juce::File())
                file = chosen;
        }
    }

    if (!file.existsAsFile() || file.getSize() > maxPresetFileSize)
        return false;

    const juce::ScopedLock lock(processor.getStateLock());
    return loadXmlPreset(file) || loadBinaryPreset(file);
}

bool ProcessorPresetManager::isPresetTree(const juce::ValueTree& tree) const
{
    if (!tree.hasType(state.state.getType()))
        return false;
    for (const auto& child : tree)
        if (child.hasType("PARAM") && state.getParameter(child.getProperty("id").toString()) != nullptr)
            return true;
    return false;
}

bool ProcessorPresetManager::loadXmlPreset(const juce::File& file)
{
    // A preset is a root with one level of PARAM children; anything nested much deeper is not one, and
    // the framework's parser would recurse once per level.
    constexpr int maxNesting = 8;
    const auto text = file.loadFileAsString();
    if (!varnock::xmlNestingWithin(text, maxNesting))
        return false;

    const auto xml = juce::parseXML(text);
    if (xml == nullptr)
        return false;

    const auto tree = juce::ValueTree::fromXml(*xml);
    if (!tree.isValid() || !isPresetTree(tree))
        return false;

    copyIntoState(tree);
    return true;
}

void ProcessorPresetManager::copyIntoState(const juce::ValueTree& file)
{
    // Every parameter keeps a child in the tree, linked to it; what the file lacks keeps its value.
    const auto source =
        processor.makeCompleteState(file, TessaroAudioProcessor::MissingParameter::keepCurrent);
    auto& root = state.state;

    for (int i = root.getNumProperties(); --i >= 0;)
    {
        const auto name = root.getPropertyName(i);
        if (!source.hasProperty(name))
            root.removeProperty(name, nullptr);
    }
    for (int i = 0; i < source.getNumProperties(); ++i)
    {
        const auto name = source.getPropertyName(i);
        root.setProperty(name, source.getProperty(name), nullptr);
    }

    root.removeAllChildren(nullptr);
    for (const auto& child : source)
        root.appendChild(child.createCopy(), nullptr);
}

bool ProcessorPresetManager::loadBinaryPreset(const juce::File& file)
{
    juce::FileInputStream in(file);
    if (!in.openedOk())
        return false;

    // A read that stops short of the file's length ends the load with no effect.
    juce::MemoryBlock data;
    const auto expected = in.getTotalLength();
    if (expected <= 0 || in.readIntoMemoryBlock(data) != (size_t)expected)
        return false;

    // Only data that really is a serialised state of this plug-in may touch the parameters.
    const auto tree = varnock::readBinaryTree(data.getData(), data.getSize());
    if (!isPresetTree(tree))
        return false;

    processor.setStateInformation(data.getData(), (int)data.getSize());

    // A binary preset comes up 10 dB louder at the output (clamped to the range), as it always has.
    varnock::setPlainValue(state, "knob8", state.getRawParameterValue("knob8")->load() + 10.0f);
    return true;
}

bool ProcessorPresetManager::saveAction()
{
    if (!dialogs.askPresetName)
        return false;

    const auto typed = dialogs.askPresetName(getCurrentPresetName());
    if (!typed.has_value() || typed->isEmpty())
        return false;

    const auto userFolder = presetRoot.getChildFile("User");
    if (!userFolder.isDirectory())
        userFolder.createDirectory();

    const auto target = userFolder.getChildFile(juce::File::createLegalFileName(*typed) + extension);
    savePresetInternal(target);

    if (onPresetsChanged)
        onPresetsChanged();
    return true;
}

bool ProcessorPresetManager::deleteAction()
{
    const auto name = getCurrentPresetName();
    if (name.isEmpty() || !dialogs.confirmDelete || !dialogs.confirmDelete(name))
        return false;

    const auto file = varnock::findPresetFile(presetRoot, getCurrentPresetName(), extension);
    if (!file.existsAsFile())
        return false;

    file.deleteFile();
    const juce::ScopedLock lock(processor.getStateLock());
    state.state.setProperty(currentPresetId, juce::String(), nullptr);
    state.state.setProperty(modifiedId, false, nullptr);

    if (onPresetsChanged)
        onPresetsChanged();
    return true;
}
