#include "browser/ModernPresetSelector.h"

#include "widgets/EditorFonts.h"

ModernPresetSelector::ModernPresetSelector() : font(varnock::makeFont(24.0f))
{
    arrowPath.startNewSubPath(0.0f, 0.0f);
    arrowPath.lineTo(20.0f, 12.0f);
    arrowPath.lineTo(40.0f, 0.0f);
}

ModernPresetSelector::~ModernPresetSelector()
{
    stopTimer();
    hideMenu();
    // The lists live in the window, which outlives this box only for a moment.
    if (menu != nullptr)
    {
        if (auto* parent = menu->getSubMenu().getParentComponent())
            parent->removeChildComponent(&menu->getSubMenu());
        if (auto* parent = menu->getParentComponent())
            parent->removeChildComponent(menu.get());
    }
}

void ModernPresetSelector::mouseDown(const juce::MouseEvent&)
{
    showMenu();
}

void ModernPresetSelector::showMenu()
{
    auto* parent = overlayParent;
    auto* wrapper = getParentComponent();
    if (parent == nullptr || wrapper == nullptr)
        return;

    // Other instances may have saved presets since the last look: list what is on disk now.
    if (onAboutToOpen)
        onAboutToOpen();

    // Everything lives inside the window, so it follows the window's scale and stacking; a press
    // anywhere on the window while the browser is open lands on the dimming.
    overlay = std::make_unique<DimmedOverlay2>();
    overlay->setAlwaysOnTop(true);
    overlay->setBounds(0, 0, parent->getWidth(), parent->getHeight());
    overlay->onClick = [this] { hideMenu(); };
    parent->addAndMakeVisible(*overlay);

    if (menu == nullptr)
    {
        menu = std::make_unique<ModernPresetMenu>();
        menu->setAlwaysOnTop(true);
        menu->getSubMenu().setAlwaysOnTop(true);
        menu->onClose = [this] { hideMenu(); };
        if (onMenuCreated)
            onMenuCreated();
    }
    menu->setOnPresetSelected(
        [this](int position)
        {
            if (onPresetFileSelected)
                onPresetFileSelected(fileShownAt(position));
            else if (onPresetSelected)
                onPresetSelected(position);
            hideMenu();
        });
    menu->setCategories(categories, currentIndex);

    // Just below the name box, in the window's design units and at its scale.
    parent->addChildComponent(*menu);
    menu->setTransform(wrapper->getTransform());
    menu->setTopLeftPosition(wrapper->getX(), wrapper->getBottom() + 5);
    menu->setVisible(true);
    menu->toFront(true);

    int currentCategory = -1;
    for (size_t i = 0; i < categories.size() && currentCategory < 0; ++i)
        if (categories[i].presetIndices.contains(currentIndex))
            currentCategory = (int)i;
    if (currentCategory >= 0)
    {
        menu->selectRowAndScroll(currentCategory);
        juce::MessageManager::callAsync(
            [safeMenu = juce::Component::SafePointer<ModernPresetMenu>(menu.get()), currentCategory]
            {
                if (safeMenu == nullptr || !safeMenu->isVisible())
                    return;
                safeMenu->showSubMenu(currentCategory);
                if (safeMenu->getSubMenu().isShowing())
                    safeMenu->getSubMenu().grabKeyboardFocus();
            });
    }
    juce::MessageManager::callAsync(
        [safeMenu = juce::Component::SafePointer<ModernPresetMenu>(menu.get())]
        {
            if (safeMenu != nullptr && safeMenu->isShowing() &&
                !safeMenu->getSubMenu().hasKeyboardFocus(true))
                safeMenu->grabKeyboardFocus();
        });

    // A button held now is the press that opened it, not an outside click. Read rather than assumed: a
    // busy message thread may run the first poll late, and a press made before then must still count.
    buttonWasDown = juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown();
    startTimer(50);
}

void ModernPresetSelector::hideMenu()
{
    stopTimer();
    overlay.reset();
    if (menu != nullptr && menu->isVisible())
    {
        menu->closeSubMenu();
        menu->setVisible(false);
    }
}

void ModernPresetSelector::timerCallback()
{
    if (!isMenuShowing())
    {
        stopTimer();
        return;
    }
    const bool down = juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown();
    if (down && !buttonWasDown)
    {
        const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
        auto over = [&mouse](juce::Component& c)
        { return c.isShowing() && c.getScreenBounds().contains(mouse); };
        // Presses inside the window reach the dimming or the lists themselves; this catches the rest.
        auto* window = overlayParent;
        const bool inside =
            over(*menu) || over(menu->getSubMenu()) || over(*this) || (window != nullptr && over(*window));
        if (!inside)
        {
            hideMenu();
            buttonWasDown = down;
            return;
        }
    }
    buttonWasDown = down;
}

// The box draws the same with or without the mouse over it; entering and leaving only repaint.
void ModernPresetSelector::mouseEnter(const juce::MouseEvent&)
{
    repaint();
}

void ModernPresetSelector::mouseExit(const juce::MouseEvent&)
{
    repaint();
}

juce::File ModernPresetSelector::fileShownAt(int position) const
{
    return menu != nullptr ? varnock::fileAtPosition(menu->getCategories(), position) : juce::File();
}

void ModernPresetSelector::setCategories(varnock::Catalogue newCategories, int newCurrentIndex)
{
    categories = std::move(newCategories);
    currentIndex = newCurrentIndex;
}

void ModernPresetSelector::setDisplayText(const juce::String& text)
{
    displayText = text;
    repaint();
}

void ModernPresetSelector::paint(juce::Graphics& g)
{
    const auto w = (float)getWidth(), h = (float)getHeight();
    g.setColour(juce::Colour(0xff1e1e1e));
    g.fillRect(0.0f, 0.0f, w, h);

    g.setFont(font);
    g.setColour(juce::Colour(0xe6ffffff));
    g.drawText(displayText,
               juce::Rectangle<float>(10.0f, 0.0f, std::max(0.0f, std::max(0.0f, w - 10.0f) - 35.0f), h),
               juce::Justification::centredLeft, true);

    // The chevron says the box opens a list: 20 x 6 pixels around (w - 20, h / 2), pointing down.
    g.setColour(juce::Colour(0xb2ffffff));
    const auto fit = arrowPath.getTransformToScaleToFit({w - 30.0f, h * 0.5f - 4.0f, 20.0f, 8.0f}, true);
    g.strokePath(arrowPath,
                 juce::PathStrokeType(2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt), fit);
}
