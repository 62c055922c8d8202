#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The parameter state runs framework timers, so the message manager has to exist for every test.
int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
