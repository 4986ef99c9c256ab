#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

// The face pictures of an export, drawn by the program itself: small round faces whose colours,
// eyes and mouth differ by face number, written as GIF files "n.gif" for the pages to link.
namespace FacePictures {

inline constexpr int kSize = 24;

// The GIF file of face n (1 to 105).
QByteArray gif(int face);
// Writes n.gif for each face into folder (created when missing) unless already there; false when a
// file could not be written.
bool writeFaces(const QString& folder, const QSet<int>& faces);

}  // namespace FacePictures
