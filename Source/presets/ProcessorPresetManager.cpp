#include "presets/ProcessorPresetManager.h"

#include "engine/ParameterTable.h"
#include "engine/StateSerialisation.h"
#include "engine/TessaroAudioProcessor.h"
#include "engine/Utf8.h"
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
    auto& root = state.state;
    const auto previousName = root.getProperty(currentPresetId);
    const auto previousModified = root.getProperty(modifiedId);
    const bool hadName = root.hasProperty(currentPresetId), hadModified = root.hasProperty(modifiedId);

    root.setProperty(currentPresetId, file.getFileNameWithoutExtension(), nullptr);
    root.setProperty(modifiedId, false, nullptr);

    // copyState() first flushes parameter values the framework has not yet copied into the tree.
    // The file is replaced as a whole only once the new text is completely on disk, so an existing
    // preset survives a failed write.
    const auto xml = state.copyState().createXml();
    if (xml != nullptr && varnock::replaceFileAtomically(file, xml->toString()))
    {
        rememberFile(file);
        return true;
    }

    // Nothing was saved: the window must not show a name that has no file behind it.
    auto restore = [&root](const juce::Identifier& id, bool had, const juce::var& value)
    {
        if (had)
            root.setProperty(id, value, nullptr);
        else
            root.removeProperty(id, nullptr);
    };
    restore(currentPresetId, hadName, previousName);
    restore(modifiedId, hadModified, previousModified);
    return false;
}

void ProcessorPresetManager::rememberFile(const juce::File& file)
{
    const auto name = getCurrentPresetName();
    if (name.isNotEmpty() && file.isAChildOf(presetRoot))
        filesByName[name] = file;
}

juce::File ProcessorPresetManager::getCurrentPresetFile() const
{
    const auto name = getCurrentPresetName();
    if (name.isEmpty())
        return {};
    if (const auto known = filesByName.find(name); known != filesByName.end() && known->second.existsAsFile())
        return known->second;

    // Only the name is known: presets of the same name in several folders resolve to the first in
    // flat-list order, the same one every time.
    juce::Array<juce::File> files;
    varnock::collectAllPresets(presetRoot, extension, files);
    for (const auto& f : files)
        if (f.getFileNameWithoutExtension() == name)
            return f;
    return {};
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
    if (!loadXmlPreset(file) && !loadBinaryPreset(file))
        return false;
    announceLoad(file);
    return true;
}

void ProcessorPresetManager::announceLoad(const juce::File& file)
{
    rememberFile(file);
    processor.reportLatencyOfSelectedFactor();
    // A host that shows the parameters hears every value again, the unchanged ones too.
    processor.updateHostDisplay(juce::AudioProcessor::ChangeDetails().withProgramChanged(true));
}

bool ProcessorPresetManager::loadFactoryProgram(const varnock::FactoryProgram& program)
{
    const auto xml = juce::parseXML(juce::String::fromUTF8(program.xml));
    const auto tree = xml != nullptr ? juce::ValueTree::fromXml(*xml) : juce::ValueTree();
    if (!tree.isValid() || !isPresetTree(tree))
        return false;

    loadProgramTree(tree, presetRoot.getChildFile(program.category)
                              .getChildFile(juce::String::fromUTF8(program.name) + extension));
    return true;
}

void ProcessorPresetManager::loadDefaultProgram()
{
    // Only the name: every parameter missing from it takes its default.
    juce::ValueTree named(state.state.getType());
    named.setProperty(currentPresetId, "Default", nullptr);
    named.setProperty(modifiedId, false, nullptr);
    loadProgramTree(processor.makeCompleteState(named, TessaroAudioProcessor::MissingParameter::takeDefault),
                    presetRoot.getChildFile("Default" + extension));
}

void ProcessorPresetManager::loadProgramTree(const juce::ValueTree& tree, const juce::File& installedFile)
{
    const juce::ScopedLock lock(processor.getStateLock());
    copyIntoState(tree);
    announceLoad(installedFile);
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
    // Text the framework's parser would mishandle is refused before it sees it: bytes that are not UTF-8
    // (read and written back, they would not be what was read) and instructions inside the elements.
    const auto text = file.loadFileAsString();
    if (!varnock::isWellFormedUtf8(text) || !varnock::xmlNestingWithin(text, maxNesting) ||
        !varnock::xmlInstructionsOnlyBeforeRoot(text))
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
    if (!typed.has_value())
        return false;
    return savePresetNamed(*typed) == SaveOutcome::saved;
}

juce::String ProcessorPresetManager::legalPresetName(const juce::String& typedName)
{
    // Control characters too: a line break would split the preset's line in the favourites.
    juce::String printable;
    for (auto c = typedName.getCharPointer(); !c.isEmpty();)
        if (const auto ch = c.getAndAdvance(); ch >= 0x20 && ch != 0x7f)
            printable += ch;
    auto name = juce::File::createLegalFileName(printable).trim();
    while (name.startsWithChar('.'))
        name = name.substring(1).trimStart();

    // A file name holds at most 255 bytes, and the safe save first writes "." + name + ".rcp" + "." +
    // eight hex digits + ".tmp" (with room for a numbered retry). Cut whole characters only.
    constexpr size_t maxNameBytes = 255 - 4 - 14 - 6;
    while (name.getNumBytesAsUTF8() > maxNameBytes)
        name = name.dropLastCharacters(1);
    return name.trimEnd();
}

ProcessorPresetManager::SaveOutcome ProcessorPresetManager::savePresetNamed(const juce::String& typedName)
{
    const auto name = legalPresetName(typedName);
    if (name.isEmpty())
        return SaveOutcome::refusedName;

    const auto userFolder = presetRoot.getChildFile("User");
    if (!userFolder.isDirectory())
        userFolder.createDirectory();

    // Not getChildFile(): it takes a name that starts with "~" for a home folder, elsewhere.
    const juce::File file(userFolder.getFullPathName() + juce::File::getSeparatorString() + name + extension);
    if (file.getParentDirectory() != userFolder)
        return SaveOutcome::refusedName;
    if (!savePresetInternal(file))
        return SaveOutcome::writeFailed;

    if (onPresetsChanged)
        onPresetsChanged();
    return SaveOutcome::saved;
}

bool ProcessorPresetManager::deleteAction()
{
    const auto name = getCurrentPresetName();
    if (name.isEmpty())
        return false;
    // The file is found before the question: the answer deletes what was asked about.
    const auto file = getCurrentPresetFile();
    if (!file.existsAsFile() || !dialogs.confirmDelete || !dialogs.confirmDelete(name))
        return false;
    return deletePresetFile(file);
}

bool ProcessorPresetManager::deletePresetFile(const juce::File& file)
{
    if (!file.existsAsFile())
        return false;
    const bool wasCurrent = getCurrentPresetFile() == file;
    if (!file.deleteFile())
        return false;

    for (auto it = filesByName.begin(); it != filesByName.end();)
        it = it->second == file ? filesByName.erase(it) : std::next(it);
    if (wasCurrent)
    {
        const juce::ScopedLock lock(processor.getStateLock());
        state.state.setProperty(currentPresetId, juce::String(), nullptr);
        state.state.setProperty(modifiedId, false, nullptr);
    }

    if (onPresetsChanged)
        onPresetsChanged();
    return true;
}
