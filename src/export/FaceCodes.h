#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// The 105 face codes of the chat app ("[微笑]" is face 1, "[右太极]" face 105) and their
// replacement by face pictures in an exported page.
namespace FaceCodes {

inline constexpr int kFaceCount = 105;

// The codes with their brackets, face 1 first.
const QStringList& codes();

// Replaces every face code (letters compared without regard to case) by
// <img src="folder + n + .gif" alt="code" title="code" class="face"/>. The text is expected to be
// escaped already; brackets and the codes' own characters survive escaping. The faces used are
// added to used when given.
QString ReplaceFaceCodes(const QString& text, const QString& faceFolder, QSet<int>* used = nullptr);
// The same appended to out.
void appendReplaced(QString& out, QStringView text, const QString& faceFolder, QSet<int>* used = nullptr);

}  // namespace FaceCodes
