#pragma once

#include <QLabel>
#include <QString>

class Dialogs;

// One short line saying what an export wrote (how many messages, which file), with a link that
// opens the file's folder. Hidden until the first export of its window finishes.
class ExportNotice : public QLabel {
    Q_OBJECT
  public:
    ExportNotice(Dialogs& dialogs, QWidget* parent);

    void showWritten(int messages, const QString& file);
    // The folder the link opens, empty before an export.
    const QString& folder() const { return m_folder; }
    void openFolder();

    // The line without its link: "已导出 30 条记录到 chat.xls".
    static QString writtenText(int messages, const QString& file);

  private:
    Dialogs& m_dialogs;
    QString m_folder;
};
