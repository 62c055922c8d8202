#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The in-window About panel the logo opens: logo, credits, build line and the link to our website.
// It closes by its cross or Escape; it is a child of the editor, never a window of its own.
class AboutDialog : public juce::Component
{
public:
    static constexpr int dialogWidth = 340, dialogHeight = 290;

    // The website and the developer's name are build settings (CMake cache variables).
    static juce::String websiteAddress();
    static juce::String developerName();
    // The processor family this binary was built for, as the build line names it.
    static juce::String buildName();

    AboutDialog();

    void mouseMove(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    bool keyPressed(const juce::KeyPress&) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint(juce::Graphics&) override;
    void resized() override;

    // The close cross, in the dialog's own pixels.
    static juce::Rectangle<int> closeArea(int width, int height) noexcept;
    bool isCloseHovered() const noexcept { return closeHovered; }

    class WebsiteLink : public juce::Component
    {
    public:
        WebsiteLink();
        void mouseEnter(const juce::MouseEvent&) override;
        void mouseExit(const juce::MouseEvent&) override;
        void mouseDown(const juce::MouseEvent&) override;
        void paint(juce::Graphics&) override;

        // Opens an address; the default browser unless replaced (tests never start one).
        std::function<void(const juce::URL&)> openUrl;

    private:
        juce::Colour colour{0xff7abec1};
    };

    std::function<void()> onClose;
    WebsiteLink websiteLink;

    // Hides the panel as its cross does.
    void close();

private:
    void grabFocusWhenVisible();

    juce::Image logo;
    juce::String build;
    juce::Colour accent{0xff7abec1};
    bool closeHovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AboutDialog)
};

// Half-transparent black behind the About panel; a click on it only lifts the dimming.
class DimmingOverlay : public juce::Component
{
public:
    // The click must not take the keyboard focus away from the dialog, or Escape would stop closing it.
    DimmingOverlay() { setMouseClickGrabsKeyboardFocus(false); }
    void mouseDown(const juce::MouseEvent&) override { setVisible(false); }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0x80000000)); }
};
