// The About dialog over its dimming, the icon buttons and the alert look.

#include "EditorFixture.h"

#include "widgets/DarkAlertLookAndFeel.h"

using namespace guitest;

namespace
{
// Builds a release by hand, at a point in the component's own coordinates, with no modifier keys,
// a single click and no drag. Passed straight to mouseUp, it needs neither a window nor a peer, so
// a button can be tried alone. The press position equals the release position, so the event tells
// nothing of a press that began elsewhere.
juce::MouseEvent mouseEventAt(juce::Component& c, juce::Point<float> p)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, {}, 1.0f, 0.0f, 0.0f, 0.0f,
                            0.0f, &c, &c, now, p, now, 1, false);
}
} // namespace

TEST_F(EditorWindow, LogoOpensTheAboutDialogThatOnlyEscapeAndItsCrossClose)
{
    // The editor must be on the desktop before the mouse is made, since SyntheticMouse
    // dereferences the window's peer in its constructor.
    auto editor = openOnDesktop();
    SyntheticMouse mouse(*editor);
    auto* logo = findChild<QMLogoButton>(*editor);
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(editor->getAboutDialog(), nullptr) << "made on the first click only";

    mouse.click(centreOf(*editor, *logo));
    auto* dialog = editor->getAboutDialog();
    auto* overlay = editor->getDimmingOverlay();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(overlay->isVisible());
    // Without stored settings the window opens at 825 x 392, and the halves are integer divisions:
    // 412 - 170 = 242 and 196 - 145 = 51.
    EXPECT_EQ(dialog->getBounds(), juce::Rectangle<int>(825 / 2 - 170, 392 / 2 - 145, 340, 290));
    EXPECT_EQ(overlay->getBounds(), editor->getLocalBounds());
    EXPECT_TRUE(dialog->hasKeyboardFocus(true)) << "so that Escape reaches it";

    // Keys come in through the window, to whatever holds the focus.
    auto* peer = editor->getPeer();
    EXPECT_FALSE(peer->handleKeyPress(juce::KeyPress('x'))) << "other keys pass on";
    EXPECT_TRUE(dialog->isVisible());
    peer->handleKeyPress(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(overlay->isVisible());

    // Shown again by any path, it takes the focus back from whoever had it.
    editor->setWantsKeyboardFocus(true);
    editor->grabKeyboardFocus();
    // Without this the focus check after setVisible would prove nothing, as the dialog might have
    // kept the focus all along.
    ASSERT_TRUE(editor->hasKeyboardFocus(false));
    dialog->setVisible(true);
    EXPECT_TRUE(dialog->hasKeyboardFocus(true));
    peer->handleKeyPress(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_FALSE(dialog->isVisible());

    // Open again: the same objects. The cross closes it, its right and bottom edges do not.
    mouse.click(centreOf(*editor, *logo));
    EXPECT_EQ(editor->getAboutDialog(), dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->hasKeyboardFocus(true));
    ASSERT_EQ(AboutDialog::closeArea(340, 290), juce::Rectangle<int>(307, 12, 21, 21));
    // Takes a point in the dialog's own coordinates to the window's, which is what SyntheticMouse
    // expects, wherever the dialog lies and whatever its transform.
    auto inWindow = [&](float x, float y) { return editor->getLocalPoint(dialog, juce::Point<float>(x, y)); };

    mouse.moveTo(inWindow(310.0f, 20.0f));
    EXPECT_TRUE(dialog->isCloseHovered());
    mouse.moveTo(inWindow(150.0f, 100.0f));
    EXPECT_FALSE(dialog->isCloseHovered());

    // The area starts at (307, 12) and is 21 wide and high, so its right edge is 328 and its
    // bottom edge 33. Both are exclusive: x = 327 would still hit, x = 328 misses.
    for (const auto edge : {juce::Point<float>(328.0f, 20.0f), juce::Point<float>(315.0f, 33.0f)})
    {
        mouse.click(inWindow(edge.x, edge.y));
        EXPECT_TRUE(dialog->isVisible()) << edge.toString();
    }
    mouse.click(inWindow(317.0f, 22.0f));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(overlay->isVisible());

    // A click on the dimmed window outside the dialog only lifts the dimming.
    mouse.click(centreOf(*editor, *logo));
    // The dialog covers x from 242 to 582 and y from 51 to 341, so this point is outside it yet
    // inside the 392 pixel high window.
    mouse.click({10.0f, 380.0f});
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_TRUE(dialog->isVisible());
    // Escape still reaches the dialog after that click, so losing the dimming must not cost it the
    // keyboard.
    peer->handleKeyPress(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(EditorWindow, AboutDialogCentresOnEveryWindowSizeAndItsLinkOpensOurSite)
{
    auto editor = openOnDesktop();
    SyntheticMouse mouse(*editor);
    auto* logo = findChild<QMLogoButton>(*editor);

    editor->setSize(1100, 522);
    mouse.click(centreOf(*editor, *logo));
    auto* dialog = editor->getAboutDialog();
    // (1100 - 340) / 2 = 380 and (522 - 290) / 2 = 116: the dialog keeps its 340 x 290 while the
    // window grows around it.
    EXPECT_EQ(dialog->getBounds(), juce::Rectangle<int>(380, 116, 340, 290));
    EXPECT_EQ(editor->getDimmingOverlay()->getBounds(), editor->getLocalBounds());

    // Resized while open: still centred, the dimming still covers the window.
    editor->setSize(1650, 783);
    EXPECT_EQ(dialog->getBounds(), juce::Rectangle<int>(825 - 170, 391 - 145, 340, 290));
    EXPECT_EQ(editor->getDimmingOverlay()->getBounds(), editor->getLocalBounds());

    // The smallest window is lower than the dialog: it shrinks to fit, link and all.
    editor->setSize(550, 261);
    // getBoundsInParent applies the component's transform, which getBounds leaves out, so this is
    // the area really covered in the window.
    const auto onScreen = dialog->getBoundsInParent();
    EXPECT_TRUE(editor->getLocalBounds().contains(onScreen)) << onScreen.toString();
    EXPECT_NEAR(onScreen.getCentreX(), 275, 1);
    EXPECT_NEAR(onScreen.getCentreY(), 130, 1);

    // The link: our website, from the build settings.
    EXPECT_EQ(dialog->websiteLink.getBounds(), juce::Rectangle<int>(20, 258, 300, 24));
    EXPECT_EQ(AboutDialog::websiteAddress(), "https://varnock.audio");
    EXPECT_EQ(AboutDialog::developerName(), "Varnock Audio");
    juce::StringArray opened;
    // Replacing the callback records the address instead of acting on it, so the click can be
    // checked by what it would have opened.
    dialog->websiteLink.openUrl = [&](const juce::URL& url) { opened.add(url.toString(false)); };
    mouse.click(centreOf(*editor, dialog->websiteLink));
    EXPECT_EQ(opened, juce::StringArray("https://varnock.audio"));
}

TEST(IconButtons, FireOnlyOnAReleaseInsideAndTheArrowsOnlyWhenEnabled)
{
    HeartFavButton heart;
    QMLogoButton logo;
    UndoIconButton undo;
    RedoIconButton redo;

    // The members are references, so a callback assigned through a const Case lands in the button
    // itself.
    struct Case
    {
        juce::Component& button;
        std::function<void()>& onClick;
        bool needsEnabled;
    };
    const Case cases[] = {
        {heart, heart.onClick, false},
        {logo, logo.onClick, false},
        {undo, undo.onClick, true},
        {redo, redo.onClick, true},
    };
    struct Release
    {
        juce::Point<float> at;
        bool inside;
    };
    // The buttons are 38 x 38 and the far edges are exclusive: 37 is the last position listed
    // inside, 38 and -1 are outside.
    const Release releases[] = {
        {{19.0f, 19.0f}, true},  {{0.0f, 0.0f}, true},    {{37.0f, 37.0f}, true},  {{38.0f, 19.0f}, false},
        {{19.0f, 38.0f}, false}, {{-1.0f, 19.0f}, false}, {{19.0f, -1.0f}, false},
    };

    for (const auto& c : cases)
    {
        int clicks = 0;
        c.onClick = [&clicks] { ++clicks; };
        c.button.setSize(38, 38);
        for (const bool enabled : {true, false})
        {
            c.button.setEnabled(enabled);
            for (const auto& r : releases)
            {
                clicks = 0;
                c.button.mouseUp(mouseEventAt(c.button, r.at));
                // Heart and logo fire even when disabled. For a release at (37, 37) with enabled
                // false, the heart counts 1 and the undo arrow 0.
                const bool fires = r.inside && (enabled || !c.needsEnabled);
                EXPECT_EQ(clicks, fires ? 1 : 0) << typeid(c.button).name() << " at " << r.at.toString()
                                                 << (enabled ? " enabled" : " disabled");
            }
        }
        c.onClick = nullptr; // an empty callback is allowed
        // The loop above ends with the button disabled, and a disabled arrow would never get as
        // far as its empty callback.
        c.button.setEnabled(true);
        c.button.mouseUp(mouseEventAt(c.button, {5.0f, 5.0f}));
    }
}

TEST_F(EditorWindow, APressDraggedOffTheUndoArrowUndoesNothing)
{
    auto editor = openOnDesktop();
    SyntheticMouse mouse(*editor);
    // Switching the phase on gives the history one step, which enables the arrow.
    mouse.click(centreOf(*editor, *childNamed(*editor, "phasE Button")));
    auto* undo = findChild<UndoIconButton>(*editor);
    ASSERT_TRUE(undo->isEnabled());

    const auto at = centreOf(*editor, *undo);
    mouse.press(at);
    mouse.dragTo(at.translated(0.0f, 80.0f));
    // The framework sends the release to the component that took the press, so the arrow itself
    // must notice that the pointer has left it.
    mouse.release(at.translated(0.0f, 80.0f));
    EXPECT_EQ(plain(varnock::pPhase), 1.0f);

    // The same arrow clicked in place does undo, which shows that the step was still there and the
    // drag alone made the difference.
    mouse.click(at);
    EXPECT_EQ(plain(varnock::pPhase), 0.0f);
}

TEST(AlertLook, DarkRoundedBoxWithoutIcon)
{
    DarkAlertLookAndFeel look;
    juce::AlertWindow alert("Save preset", "Enter preset name:", juce::MessageBoxIconType::QuestionIcon);
    alert.setLookAndFeel(&look);
    alert.addTextEditor("name", "My preset");
    alert.addButton("OK", 1);
    alert.addButton("Cancel", 0);

    // Painted off screen, so no desktop window is needed. In the scan below pure greys have
    // saturation 0, and the limit leaves room for rounding: at a brightest channel of 26, channels
    // 2 apart give about 0.08 and pass, 3 apart give about 0.12 and fail.
    const auto image = alert.createComponentSnapshot(alert.getLocalBounds());
    EXPECT_EQ(image.getPixelAt(image.getWidth() / 2, 4), juce::Colour(0xff1a1a1a)) << "the box";
    // No coloured question-mark icon: the whole box is greys and white.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_LT(image.getPixelAt(x, y).getSaturation(), 0.1f) << x << "," << y;

    EXPECT_FLOAT_EQ(look.getAlertWindowTitleFont().getHeight(), 17.0f);
    EXPECT_TRUE(look.getAlertWindowTitleFont().isBold());
    EXPECT_FLOAT_EQ(look.getAlertWindowMessageFont().getHeight(), 14.0f);
    alert.setLookAndFeel(nullptr);
}
