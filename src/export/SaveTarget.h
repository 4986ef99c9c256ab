#pragma once

#include <QFile>
#include <QString>

// A file written under a temporary name in its target folder and renamed into place by commit(),
// so a failed export never leaves a half-written file under the target name. Errors are thrown as
// UserError naming the file and the system's reason.
class SaveTarget {
  public:
    explicit SaveTarget(const QString& path);
    SaveTarget(const SaveTarget&) = delete;
    SaveTarget& operator=(const SaveTarget&) = delete;
    // Without commit() the temporary file is removed and the target is left as it was.
    ~SaveTarget();

    QFile& file() { return m_file; }
    void write(const QByteArray& bytes);
    void commit();

    static QString failureText(const QString& path, const QString& reason);

  private:
    QString m_path;
    QFile m_file;
    bool m_committed = false;
};
