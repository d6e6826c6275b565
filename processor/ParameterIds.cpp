/*
 * Defines the text of each parameter's ID and display name, and an array of pointers to the seven
 * IDs in the layout's order.
 */
#include "processor/ParameterIds.h"

const juce::String inputParamId      { "input" };
const juce::String inputParamName    { "Input" };
const juce::String driveParamId      { "drive" };
const juce::String driveParamName    { "Drive" };
const juce::String textureParamId    { "texture" };
const juce::String textureParamName  { "Texture" };
const juce::String colorParamId      { "color" };
const juce::String colorParamName    { "Color" };
const juce::String oversampleParamId { "oversample" };
const juce::String oversampleParamName { "Oversample" };
const juce::String mixParamId        { "mix" };
const juce::String mixParamName      { "Mix" };
const juce::String outputParamId     { "output" };
const juce::String outputParamName   { "Output" };

// Holds the addresses of the ID strings above, so a walk over it reads the very strings the
// parameters are created with.
const std::array<const juce::String*, 7> parameterIds { &inputParamId, &driveParamId, &textureParamId, &colorParamId,
                                                        &oversampleParamId, &mixParamId, &outputParamId };
