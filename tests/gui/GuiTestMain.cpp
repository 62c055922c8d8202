#include "../../tools/BareDisplay.h"
#include "editor/DesktopScale.h"
#include "editor/EditorPreferences.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Windows need the message manager; their settings go to a folder of the test home, never to the
// user's or the machine's files. They open at scale 1 whatever the display or GDK_SCALE says, unless a
// test sets a desktop scale of its own (and puts this one back).
int main(int argc, char** argv)
{
    varnock::createWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juce;
    const auto dir = juce::File("~").getChildFile("gui-tests");
    EditorPreferences::useFiles(dir.getChildFile("common/VarnockV3.settings"),
                                dir.getChildFile("user/VarnockV3.settings"));
    varnock::overrideDesktopScaleFactor(1.0f);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
