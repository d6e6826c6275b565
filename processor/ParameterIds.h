#pragma once

#include <juce_core/juce_core.h>

#include <array>

// The IDs are what saved states and host automation lanes find a parameter by:
// never change their texts.
extern const juce::String inputParamId;
extern const juce::String inputParamName;
extern const juce::String driveParamId;
extern const juce::String driveParamName;
extern const juce::String textureParamId;
extern const juce::String textureParamName;
extern const juce::String colorParamId;
extern const juce::String colorParamName;
extern const juce::String oversampleParamId;
extern const juce::String oversampleParamName;
extern const juce::String mixParamId;
extern const juce::String mixParamName;
extern const juce::String outputParamId;
extern const juce::String outputParamName;

// The seven IDs in the layout's order, which is also the order in which hosts list the
// parameters: the one list that everything walking over all parameters uses.
extern const std::array<const juce::String*, 7> parameterIds;
