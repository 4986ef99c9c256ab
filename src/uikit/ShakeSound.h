#pragma once

#include <QByteArray>

// The short rattle played by "联系我": generated once as a WAV (16-bit mono PCM) rather than
// shipped as a recording.
namespace ShakeSound {
QByteArray wavBytes();
}  // namespace ShakeSound
