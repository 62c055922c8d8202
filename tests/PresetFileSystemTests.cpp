// The preset code against the file system as users really have it: preset folders that cannot be
// written, are missing or are files, names no keyboard types, files that go between a scan and a load,
// a disk that fills during a save, and names typed to climb out of the "User" folder.

#include "ProcessorHarness.h"

#include "FailingWrites.h"
#include "PresetRootFixture.h"
#include "ScratchFolder.h"
#include "presets/PresetNavigator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
// Root ignores permission bits, so a folder made read-only is read-only to root only in name. Where the
// tests run as root, this takes an ordinary user's identity for its scope (the effective ids alone, so
// they can be taken back).
struct AsOrdinaryUser
{
    bool switched = false;
    AsOrdinaryUser()
    {
        if (geteuid() == 0)
            switched = setegid(65534) == 0 && seteuid(65534) == 0;
    }
    ~AsOrdinaryUser()
    {
        if (switched)
        {
            [[maybe_unused]] const auto restoredUser = seteuid(0);
            [[maybe_unused]] const auto restoredGroup = setegid(0);
        }
    }
};

void makeReadOnly(const juce::File& folder)
{
    folder.setReadOnly(true, true);
    chmod(folder.getFullPathName().toRawUTF8(), 0555);
}

// Every file and folder under a folder, with its size, so a test can say nothing changed anywhere.
juce::StringArray snapshot(const juce::File& folder)
{
    juce::StringArray out;
    for (const auto& entry :
         juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFilesAndDirectories))
        out.add(entry.getFile().getRelativePathFrom(folder) + (entry.isDirectory() ? "/" : "") + " " +
                juce::String(entry.getFileSize()));
    out.sort(false);
    return out;
}

juce::StringArray relativePaths(const juce::Array<juce::File>& files, const juce::File& root)
{
    juce::StringArray out;
    for (const auto& f : files)
        out.add(f.getRelativePathFrom(root));
    return out;
}

// Removes a folder tree whose paths may be longer than the system takes, one level at a time.
void removeDeepFolderAt(int parent, const char* name)
{
    const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd < 0)
        return;
    if (DIR* dir = fdopendir(fd))
    {
        std::vector<std::pair<std::string, bool>> entries;
        while (const dirent* e = readdir(dir))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                entries.emplace_back(e->d_name, e->d_type == DT_DIR);
        for (const auto& [child, isFolder] : entries)
            isFolder ? removeDeepFolderAt(fd, child.c_str()) : (void)unlinkat(fd, child.c_str(), 0);
        closedir(dir);
    }
    unlinkat(parent, name, AT_REMOVEDIR);
}

void removeDeepFolder(const std::string& path)
{
    removeDeepFolderAt(AT_FDCWD, path.c_str());
}

// A processor over a preset root inside a scratch folder, with a few presets that each set OUTPUT to a
// level of their own, so a load shows which file came.
class PresetFiles : public PresetRootFixture
{
protected:
    PresetNavigator navigator() { return PresetNavigator(manager()); }

    // Flat order: Default, User/Mine, Drums/Glue, Drums/Snap.
    void writeTree()
    {
        writePreset(at("User/Mine.rcp"), 1.0f);
        writePreset(at("Drums/Glue.rcp"), 2.0f);
        writePreset(at("Drums/Snap.rcp"), 3.0f);
        setOutput(0.0f);
        ASSERT_TRUE(manager().loadPreset(at("Default.rcp")));
    }

    // A scan as the browser makes it when it opens; its parallel lists must agree.
    varnock::Catalogue scan()
    {
        auto result = navigator().scan();
        for (const auto& category : result.catalogue)
        {
            EXPECT_EQ(category.presetNames.size(), category.presetFiles.size()) << category.name;
            EXPECT_EQ(category.presetIndices.size(), category.presetFiles.size()) << category.name;
        }
        return result.catalogue;
    }
};
} // namespace

// What a user meets on first start or after moving folders about: a root that cannot be created, a
// read-only root, a root that is a file or a broken link, and a "User" that is a file. The plug-in
// starts, lists what can be read, loads it, and a save says it failed and writes nothing anywhere.
TEST(PresetRoots, UnwritableMissingOrFileRootsStartListLoadAndRefuseSaves)
{
    ScratchFolder sources;
    const auto presetText = [&](float level)
    {
        TessaroAudioProcessor source(sources.dir);
        varnock::setPlainValue(*source.parameters, "knob8", level);
        return source.parameters->copyState().createXml()->toString();
    };
    const auto withPresets = [&](const juce::File& root)
    {
        root.getChildFile("User").createDirectory();
        root.getChildFile("Default.rcp").replaceWithText(presetText(0.0f));
        root.getChildFile("User/Mine.rcp").replaceWithText(presetText(4.0f));
        root.getChildFile("Favorites.txt").replaceWithText("User/Mine.rcp\r\n");
    };
    struct Case
    {
        const char* what;
        bool readOnly;
        std::function<void(const juce::File& root)> arrange;
        juce::StringArray listed; // the flat list, relative to the root
    };
    const Case cases[] = {
        {"missing, in a folder that cannot be written",
         true,
         [](const juce::File& root) { makeReadOnly(root.getParentDirectory()); },
         {}},
        {"read-only, with presets",
         true,
         [&](const juce::File& root)
         {
             withPresets(root);
             makeReadOnly(root.getChildFile("User"));
             makeReadOnly(root);
         },
         {"Default.rcp", "User/Mine.rcp"}},
        {"a file", false, [](const juce::File& root) { root.replaceWithText("not a folder"); }, {}},
        {"a link to nowhere",
         false,
         [](const juce::File& root) { root.getSiblingFile("gone").createSymbolicLink(root, true); },
         {}},
        {"\"User\" is a file",
         false,
         [&](const juce::File& root)
         {
             withPresets(root);
             root.getChildFile("User").deleteRecursively();
             root.getChildFile("User").replaceWithText("not a folder");
         },
         {"Default.rcp"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        const auto root = scratch.dir.getChildFile("QM Presets").getChildFile("VarnockV3");
        root.getParentDirectory().createDirectory();
        c.arrange(root);
        const auto before = snapshot(scratch.dir);
        {
            std::optional<AsOrdinaryUser> ordinary;
            if (c.readOnly)
                ordinary.emplace();
            TessaroAudioProcessor processor(root);
            auto& manager = *processor.presetManager;
            PresetNavigator navigator(manager);

            EXPECT_EQ(relativePaths(navigator.flatList(), root), c.listed);
            int rows = 0;
            for (const auto& category : navigator.scan().catalogue)
                rows += category.presetFiles.size();
            EXPECT_GE(rows, c.listed.size());

            if (c.listed.contains("User/Mine.rcp"))
            {
                ASSERT_TRUE(navigator.selectFile(root.getChildFile("User/Mine.rcp")));
                EXPECT_FLOAT_EQ(processor.parameters->getRawParameterValue("knob8")->load(), 4.0f);
                EXPECT_TRUE(navigator.isCurrentFavorite());
            }
            const auto nameBefore = manager.getCurrentPresetName();
            const auto fileBefore = manager.getCurrentPresetFile();

            EXPECT_EQ(manager.savePresetNamed("Fresh"), ProcessorPresetManager::SaveOutcome::writeFailed);
            EXPECT_EQ(manager.getCurrentPresetName(), nameBefore);
            EXPECT_EQ(manager.getCurrentPresetFile(), fileBefore);
            EXPECT_EQ(snapshot(scratch.dir), before) << "something was written";

            // The heart, the arrows and DELETE carry on without harm; in a read-only folder they change
            // nothing either.
            navigator.toggleCurrentFavorite();
            navigator.step(+1);
            navigator.step(-1);
            manager.deletePresetFile(root.getChildFile("User/Mine.rcp"));
            if (c.readOnly)
            {
                EXPECT_EQ(snapshot(scratch.dir), before);
            }
        }
        scratch.dir.setReadOnly(false, true);
    }
}

// A full disk at every point of a save: before the first byte, inside the text, one byte short of the
// end. Whether the save overwrites a preset or makes a new one, it fails, the old file stays byte for
// byte, no temporary file stays behind, the settings, the name and its file stay; once the disk has
// room again the same save works.
TEST_F(PresetFiles, ADiskThatFillsDuringASaveLosesNothing)
{
    writeTree();
    ASSERT_TRUE(manager().loadPreset(at("Drums/Snap.rcp")));
    setOutput(-6.0f);
    processor->parameters->state.setProperty("Preset_Has_Been_Modified", true, nullptr);
    ASSERT_EQ(manager().savePresetNamed("Keeper"), ProcessorPresetManager::SaveOutcome::saved);
    const auto keeperText = at("User/Keeper.rcp").loadFileAsString();
    const auto size = (rlim_t)at("User/Keeper.rcp").getSize();
    ASSERT_TRUE(manager().loadPreset(at("Drums/Snap.rcp")));
    setOutput(-7.5f);
    processor->parameters->state.setProperty("Preset_Has_Been_Modified", true, nullptr);
    const auto treeBefore = snapshot(root);

    for (const rlim_t room : {(rlim_t)0, (rlim_t)4, size / 2, size - 1})
    {
        for (const char* name : {"Keeper", "Newcomer"})
        {
            SCOPED_TRACE(juce::String(name) + " with room for " + juce::String((int)room) + " of " +
                         juce::String((int)size) + " bytes");
            ProcessorPresetManager::SaveOutcome outcome;
            {
                FailingWrites diskFull(room);
                outcome = manager().savePresetNamed(name);
            }
            EXPECT_EQ(outcome, ProcessorPresetManager::SaveOutcome::writeFailed);
            EXPECT_EQ(at("User/Keeper.rcp").loadFileAsString(), keeperText);
            EXPECT_EQ(snapshot(root), treeBefore);
            EXPECT_EQ(manager().getCurrentPresetName(), "Snap");
            EXPECT_TRUE(manager().isModified());
            EXPECT_EQ(manager().getCurrentPresetFile(), at("Drums/Snap.rcp"));
            EXPECT_FLOAT_EQ(output(), -7.5f);
        }
    }

    ASSERT_EQ(manager().savePresetNamed("Keeper"), ProcessorPresetManager::SaveOutcome::saved);
    setOutput(0.0f);
    ASSERT_TRUE(manager().loadPreset(at("User/Keeper.rcp")));
    EXPECT_FLOAT_EQ(output(), -7.5f);
}

// The first start on a full disk writes no half "Default" preset; the next start writes a whole one.
TEST(PresetRoots, AFirstStartOnAFullDiskLeavesNoHalfDefaultPreset)
{
    ScratchFolder scratch;
    const auto root = scratch.dir.getChildFile("VarnockV3");
    {
        FailingWrites diskFull(16);
        TessaroAudioProcessor processor(root);
    }
    EXPECT_FALSE(root.getChildFile("Default.rcp").exists());
    EXPECT_EQ(root.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);

    TessaroAudioProcessor processor(root);
    const auto xml = juce::parseXML(root.getChildFile("Default.rcp"));
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(processor.presetManager->loadPreset(root.getChildFile("Default.rcp")));
}

// The browser was opened, then files changed before the click: a preset deleted, replaced by a folder
// or emptied, a whole category gone. The click loads nothing, asks nothing and changes nothing; the
// arrows and the heart go on with what is there.
TEST_F(PresetFiles, FilesThatChangeBetweenTheScanAndTheClickLoadNothing)
{
    writeTree();
    bool asked = false;
    manager().dialogs.choosePresetFile = [&](const juce::File&, const juce::String&)
    {
        asked = true;
        return juce::File();
    };
    struct Case
    {
        const char* what;
        std::function<void(const juce::File&)> change;
    };
    const Case cases[] = {
        {"deleted", [](const juce::File& f) { f.deleteFile(); }},
        {"now a folder",
         [](const juce::File& f)
         {
             f.deleteFile();
             f.getChildFile("inner.rcp").create();
         }},
        {"emptied", [](const juce::File& f) { f.replaceWithText(""); }},
        {"cut short", [](const juce::File& f) { f.replaceWithText(f.loadFileAsString().substring(0, 100)); }},
        {"its folder gone", [](const juce::File& f) { f.getParentDirectory().deleteRecursively(); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeTree();
        ASSERT_TRUE(manager().loadPreset(at("User/Mine.rcp")));
        const auto catalogue = scan();
        juce::File shown;
        for (const auto& category : catalogue)
            if (category.name == "Drums")
                shown = category.presetFiles[1];
        ASSERT_EQ(shown, at("Drums/Snap.rcp"));

        c.change(shown);
        EXPECT_FALSE(navigator().selectFile(shown));
        EXPECT_FALSE(asked);
        EXPECT_FLOAT_EQ(output(), 1.0f);
        EXPECT_EQ(manager().getCurrentPresetName(), "Mine");

        EXPECT_TRUE(navigator().step(+1));
        EXPECT_TRUE(navigator().step(-1));
        EXPECT_TRUE(navigator().toggleCurrentFavorite());
        scan();
        at("Drums").deleteRecursively();
    }

    // The current preset's own file goes: no file is named for it, the heart and DELETE do nothing.
    writeTree();
    ASSERT_TRUE(manager().loadPreset(at("Drums/Glue.rcp")));
    at("Drums/Glue.rcp").deleteFile();
    EXPECT_EQ(manager().getCurrentPresetFile(), juce::File());
    EXPECT_FALSE(navigator().toggleCurrentFavorite());
    manager().dialogs.confirmDelete = [](const juce::String&) { return true; };
    const auto before = snapshot(root);
    EXPECT_FALSE(manager().deleteAction());
    EXPECT_EQ(snapshot(root), before);
}

// Another program adds and removes presets and folders while the browser scans and the arrows step:
// every scan completes with lists that agree, and nothing crashes.
TEST_F(PresetFiles, ScansWhileAnotherProgramChangesTheFolders)
{
    writeTree();
    const auto text = at("Drums/Glue.rcp").loadFileAsString();
    std::atomic<bool> stop{false};
    std::thread churn(
        [&]
        {
            juce::Random random(7);
            for (int i = 0; i < 4000 && !stop; ++i)
            {
                const auto folder = root.getChildFile("Churn" + juce::String(random.nextInt(3)));
                const auto file = folder.getChildFile("P" + juce::String(random.nextInt(20)) + ".rcp");
                switch (random.nextInt(4))
                {
                case 0:
                    folder.createDirectory();
                    file.replaceWithText(text);
                    break;
                case 1:
                    file.deleteFile();
                    break;
                case 2:
                    folder.deleteRecursively();
                    break;
                default:
                    file.replaceWithText(text.substring(0, random.nextInt(text.length())));
                    break;
                }
            }
        });
    for (int i = 0; i < 150; ++i)
    {
        scan();
        navigator().step(+1);
    }
    stop = true;
    churn.join();
    EXPECT_GE(navigator().flatList().size(), 4);
}

// Names no one types but file systems hold: the longest a file name may be, letters from other scripts,
// both Unicode forms of an accented letter (two files), an emoji, a leading "~" (which the framework
// reads as a home folder) and bytes that are no text at all. Each is listed, loads, and its heart works;
// the undecodable one is skipped or loads, but nothing else is lost.
TEST_F(PresetFiles, LongAndNonAsciiNamesListLoadAndTakeAHeart)
{
    writeTree();
    const auto inOdd = [&](const juce::String& name)
    { return juce::File(at("Odd").getFullPathName() + "/" + name + ".rcp"); };
    const juce::String longest = juce::String::repeatedString("L", 255 - 4);
    const juce::String names[] = {
        longest,
        juce::CharPointer_UTF8("\xe9\x9f\xb3\xe6\xa5\xbd \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"), // CJK, Hebrew
        juce::CharPointer_UTF8("Caf\xc3\xa9"),                                               // composed
        juce::CharPointer_UTF8("Cafe\xcc\x81"),                                              // decomposed
        juce::CharPointer_UTF8("Kick \xf0\x9f\xa5\x81"),                                     // emoji
        "~Tilde",
    };
    float level = -11.0f;
    for (const auto& name : names)
    {
        SCOPED_TRACE(name);
        // The longest name leaves no room for a safe save's temporary name beside it: it is written
        // under a plain name and renamed, and keeps the name stored inside.
        if (name == longest)
        {
            writePreset(inOdd(name.substring(0, 100)), level += 1.0f);
            ASSERT_TRUE(inOdd(name.substring(0, 100)).moveFileTo(inOdd(name)));
        }
        else
        {
            writePreset(inOdd(name), level += 1.0f);
        }
    }
    // Bytes that are not UTF-8, as a file copied from an older system may have.
    const std::string undecodable = at("Odd").getFullPathName().toStdString() + "/Bad\xff\xfe.rcp";
    const int fd = open(undecodable.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    const auto text = at("Drums/Glue.rcp").loadFileAsString().toStdString();
    ASSERT_EQ(write(fd, text.data(), text.size()), (ssize_t)text.size());
    close(fd);

    const auto listed = relativePaths(navigator().flatList(), root);
    for (const auto& name : names)
        EXPECT_TRUE(listed.contains("Odd/" + name + ".rcp")) << name;
    EXPECT_TRUE(listed.contains("User/Mine.rcp"));
    EXPECT_TRUE(listed.contains("Drums/Snap.rcp"));

    level = -11.0f;
    for (const auto& name : names)
    {
        SCOPED_TRACE(name);
        setOutput(0.0f);
        ASSERT_TRUE(navigator().selectFile(inOdd(name)));
        EXPECT_FLOAT_EQ(output(), level += 1.0f);
        EXPECT_EQ(manager().getCurrentPresetName(), name == longest ? name.substring(0, 100) : name);
        EXPECT_EQ(manager().getCurrentPresetFile(), inOdd(name));
        ASSERT_TRUE(navigator().toggleCurrentFavorite());
        EXPECT_TRUE(navigator().isCurrentFavorite());
        // A fresh instance reads the same favourites back.
        EXPECT_TRUE(FavoritesManager(root).isFavorite(inOdd(name)));
    }
    int favourites = 0;
    for (const auto& category : scan())
        if (category.name == "Favorites")
            favourites = category.presetFiles.size();
    EXPECT_EQ(favourites, (int)std::size(names));

    // Whatever became of the undecodable name, stepping through the whole list never sticks.
    for (int i = 0; i < listed.size() + 2; ++i)
        navigator().step(+1);
}

// A favourites line holds one entry and is read back trimmed. A file whose path would not read back as
// itself (a line break in it, spaces around it) takes no heart, and the list stays as it was rather
// than gaining lines that stand for other presets.
TEST_F(PresetFiles, NamesTheFavouritesListCannotHoldTakeNoHeart)
{
    writeTree();
    ASSERT_TRUE(manager().loadPreset(at("Drums/Glue.rcp")));
    ASSERT_TRUE(navigator().toggleCurrentFavorite());
    const auto listBefore = manager().favorites->getFavoritesFile().loadFileAsString();
    for (const juce::String name : {"Two\nLines", " Spaced ", "Default.rcp\r\nOther"})
    {
        SCOPED_TRACE(name);
        const juce::File file(root.getFullPathName() + "/" + name + ".rcp");
        ASSERT_TRUE(at("Drums/Glue.rcp").copyFileTo(file));
        ASSERT_TRUE(manager().loadPreset(file));
        navigator().toggleCurrentFavorite();
        EXPECT_FALSE(navigator().isCurrentFavorite());
        EXPECT_EQ(manager().favorites->getFavoritesFile().loadFileAsString(), listBefore);
        ASSERT_TRUE(manager().loadPreset(at("Drums/Snap.rcp")));
        EXPECT_FALSE(navigator().isCurrentFavorite());
    }
}

// Folders nested past what a path may hold: the walk stops where the system does and still lists
// everything above.
TEST_F(PresetFiles, FoldersNestedPastThePathLimitAreWalkedSafely)
{
    writeTree();
    int dir = open(at("Drums").getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    const std::string level(200, 'n');
    const auto text = at("Drums/Glue.rcp").loadFileAsString().toStdString();
    for (int depth = 0; depth < 30; ++depth) // about 6000 bytes of path
    {
        ASSERT_EQ(mkdirat(dir, level.c_str(), 0755), 0);
        const int inner = openat(dir, level.c_str(), O_RDONLY | O_DIRECTORY);
        close(dir);
        ASSERT_GE(inner, 0);
        dir = inner;
        const int fd = openat(dir, "Deep.rcp", O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, text.data(), text.size()), (ssize_t)text.size());
        close(fd);
    }
    close(dir);

    const auto listed = relativePaths(navigator().flatList(), root);
    EXPECT_TRUE(listed.contains("Drums/Snap.rcp"));
    EXPECT_TRUE(listed.contains("User/Mine.rcp"));
    scan();
    for (int i = 0; i < 40; ++i)
        navigator().step(+1);
    setOutput(0.0f);
    EXPECT_TRUE(navigator().selectFile(at("Drums").getChildFile(juce::String(level) + "/Deep.rcp")));
    EXPECT_FLOAT_EQ(output(), 2.0f);
    // The scratch folder's own removal cannot reach that deep either.
    removeDeepFolder(at("Drums").getFullPathName().toStdString());
    EXPECT_FALSE(at("Drums").exists());
}

// Names typed to reach another folder: separators of every system, "..", absolute paths, a device
// name. Each saves one preset directly inside "User" (or is refused), and nothing anywhere outside
// "User" changes. A preset in "User" that is a link to a file elsewhere is replaced, not written
// through.
TEST_F(PresetFiles, TypedNamesNeverLeaveTheUserFolder)
{
    writeTree();
    const auto outside = scratch.dir.getChildFile("outside.txt");
    outside.replaceWithText("keep me");
    const auto notUser = [&]
    {
        juce::StringArray all = snapshot(scratch.dir);
        juce::StringArray kept;
        for (const auto& line : all)
            if (!line.startsWith("QM Presets/VarnockV3/User/"))
                kept.add(line);
        return kept;
    };
    const auto before = notUser();

    const char* typed[] = {"../Escaped",
                           "../../../../../../tmp/Escaped",
                           "/etc/Escaped",
                           "..\\..\\Escaped",
                           "User/../../Escaped",
                           "C:\\Escaped",
                           "....//Escaped",
                           "%2e%2e%2fEscaped",
                           "~/Escaped",
                           "./.hidden",
                           "/dev/null",
                           "..",
                           "Drums/Snap",
                           " /../ ",
                           "~",
                           "~root",
                           "~/",
                           "\n../Escaped"};
    for (const auto* name : typed)
    {
        SCOPED_TRACE(name);
        const auto outcome = manager().savePresetNamed(name);
        if (outcome == ProcessorPresetManager::SaveOutcome::saved)
        {
            const auto file = manager().getCurrentPresetFile();
            EXPECT_EQ(file.getParentDirectory(), at("User"));
            EXPECT_TRUE(file.existsAsFile());
        }
        else
        {
            EXPECT_EQ(outcome, ProcessorPresetManager::SaveOutcome::refusedName);
        }
        EXPECT_EQ(notUser(), before);
    }
    for (const auto& entry :
         juce::RangedDirectoryIterator(at("User"), true, "*", juce::File::findFilesAndDirectories))
    {
        EXPECT_FALSE(entry.isDirectory()) << entry.getFile().getFullPathName();
        EXPECT_FALSE(entry.isHidden()) << entry.getFile().getFullPathName();
    }

    ASSERT_TRUE(outside.createSymbolicLink(at("User/Linked.rcp"), true));
    ASSERT_EQ(manager().savePresetNamed("Linked"), ProcessorPresetManager::SaveOutcome::saved);
    EXPECT_EQ(outside.loadFileAsString(), "keep me");
    EXPECT_FALSE(at("User/Linked.rcp").isSymbolicLink());
    EXPECT_TRUE(manager().loadPreset(at("User/Linked.rcp")));
}
