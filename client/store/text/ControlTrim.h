// Trimming as the store understands it: every character whose code is 32 or less counts as blank, control
// characters included. QString::trimmed() differs from this in both directions (it keeps most control
// characters and removes Unicode spaces), so it is never used for stored or compared text.
#pragma once

#include <QString>
#include <QStringView>

namespace mirrel {

// Removes characters of code 32 or less from both ends.
QString trimControl(QStringView text);

// Removes characters of code 32 or less from the end only: the rule for text values that the settings, tag,
// export and sync queries read.
QString trimTrailingControl(QStringView text);

} // namespace mirrel
