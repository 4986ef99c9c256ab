#include "base/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

// The temporary folder the program's media copies and conversions use.
class TestAppPaths : public QObject {
    Q_OBJECT
  private slots:
    // Predictable names are made there, so the folder is this run's own: private to the user, not
    // the shared system folder, the same for the whole run.
    void temporaryFolderIsPrivateToTheRun() {
        const QString folder = AppPaths::tempFolder();
        QCOMPARE(AppPaths::tempFolder(), folder);
        const QFileInfo info(folder);
        QVERIFY(info.isDir());
        QVERIFY(!info.isSymLink());
        QVERIFY(QDir(folder) != QDir(QDir::tempPath()));
        QCOMPARE(QDir::cleanPath(info.absolutePath()), QDir::cleanPath(QDir::tempPath()));
        QCOMPARE(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                       QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
                 QFile::Permissions());
    }
};

QTEST_APPLESS_MAIN(TestAppPaths)
#include "tst_AppPaths.moc"
