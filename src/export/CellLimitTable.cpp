/*
 * Wraps a grid table so each text read is cut to the cell limit and counted.
 */
#include "export/CellLimitTable.h"

QString CellLimitTable::text(int row, int column) {
    QString text = m_table.text(row, column);
    if (cut(text))
        ++m_cutCells;
    return text;
}

bool CellLimitTable::cut(QString& text) {
    if (text.size() <= kMaxChars)
        return false;
    qsizetype end = kMaxChars;
    // Cutting at 32767 would split a pair at indices 32766–32767, so the whole pair is dropped.
    if (text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate())
        --end;
    text.truncate(end);
    return true;
}

QString CellLimitTable::cutReport(int cutCells) {
    return QStringLiteral("有 %1 个单元格的内容超过 %2 个字符（表格文件一格的上限），已截断。")
        .arg(cutCells)
        .arg(kMaxChars);
}
