#pragma once

#include <juce_core/juce_core.h>

// Value-text conversions wrapped by the parameters. None of them uses the maximum
// length a caller passes: hosts and the editor always get the whole text.

// Two decimals; anything strictly between -0.01 and 0.01 shows as "0".
juce::String formatDecimal (float value, int maximumLength);

// The number at the start of the text (a trailing unit is ignored); no number gives 0.
// A text that reads as not-a-number also gives 0, so it can never reach a parameter.
float parseDecimal (const juce::String& text);

// The name at the value's truncated index, or an empty text outside the list.
juce::String formatListName (const juce::StringArray& names, float value, int maximumLength);

// The index of the exactly matching name, or -1 (which the parameter clamps to its start).
float parseListName (const juce::StringArray& names, const juce::String& text);
