#pragma once

#include <QString>

// The program's Chinese wording of a failed file write: what failed, and why in Chinese. The
// system's own text follows in parentheses only when it says more than the Chinese reason.
namespace FileErrorText {

// Why writing path failed, given the system's text for it (may be empty).
QString reason(const QString& path, const QString& systemText);
// "无法写入文件 <path>" and the reason on the next line.
QString writeFailure(const QString& path, const QString& systemText);

}  // namespace FileErrorText
