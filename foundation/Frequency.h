// Texts of interface and sampling frequencies in Hz ("auto", "adaptive",
// "12 kHz", "4 MHz", "1500 Hz") and their parser.
#pragma once

#include <QString>

// The speed values that stand for a mode rather than a frequency.
enum : int { FREQUENCY_AUTO = 0, FREQUENCY_ADAPTIVE = 65535 };

// 0 "auto", 65535 "adaptive", a negative value "0"; without unit the value in
// unsigned decimal; with unit whole kHz below 1 MHz, whole MHz, else Hz,
// separated from the number by a blank. The text lives in a per-thread
// buffer of 64 bytes until the next call in the same thread.
const char *GetFrequencyText(int hz, bool withUnit);

// "auto" 0, "adaptive" 65535, else a C-notation number or a decimal fraction
// ("," accepted for ".") with an optional unit kHz, MHz or Hz (any case).
// -1 when the text is no frequency or the result does not fit 0..2^31-1.
int ParseFrequencyText(const QString &text);
int ParseFrequencyText(const char *text);
