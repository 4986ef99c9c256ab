// The wording of a failed file write: Chinese first, the system's text only where it adds something.
#include "base/FileErrorText.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

class TestFileErrorText : public QObject {
    Q_OBJECT
  private slots:
    void reasons_data();
    void reasons();
    void writeFailureNamesTheFile();
};

void TestFileErrorText::reasons_data() {
    QTest::addColumn<QString>("file");  // inside a folder that exists unless it starts with "gone/"
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("expected");
    // A missing folder takes priority: with the system text or without it, the folder-missing
    // wording comes out.
    QTest::newRow("folder missing, whatever the system says") << "gone/x.xls"
                                                              << "No such file or directory"
                                                              << "文件夹不存在";
    QTest::newRow("folder missing, no system text") << "gone/x.xls"
                                                    << ""
                                                    << "文件夹不存在";
    // Known system texts are matched to choose a sentence of their own; unknown ones fall through
    // to the generic wording.
    QTest::newRow("Qt's words") << "x.xls"
                                << "Permission denied"
                                << "没有写入这里的权限";
    // std::strerror gives the C library's text in the current locale, so this row checks that
    // matching works for whatever language that text is in.
    QTest::newRow("C library's words in this language")
        << "x.xls" << QString::fromLocal8Bit(std::strerror(ENOSPC)) << "磁盘空间不足";
    QTest::newRow("read-only medium") << "x.xls"
                                      << "Read-only file system"
                                      << "磁盘是只读的";
    QTest::newRow("a folder of that name") << "x.xls"
                                           << "Is a directory"
                                           << "已有同名的文件夹";
    // An unrecognized system text is kept inside full-width parentheses after the generic wording,
    // and an empty one leaves the generic wording alone.
    QTest::newRow("unknown cause keeps the system text") << "x.xls"
                                                         << "Input/output error"
                                                         << "写入失败（Input/output error）";
    QTest::newRow("no system text") << "x.xls"
                                    << ""
                                    << "写入失败";
}

void TestFileErrorText::reasons() {
    QFETCH(QString, file);
    QFETCH(QString, system);
    QFETCH(QString, expected);
    // Each row gets a fresh temporary folder, so gone/ never exists there, while a plain name sits
    // in a folder that does.
    QTemporaryDir dir;
    QCOMPARE(FileErrorText::reason(dir.filePath(file), system), expected);
}

void TestFileErrorText::writeFailureNamesTheFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath("gone/chat.xls");
    // writeFailure() puts the path, with native separators, on the first line and the reason after
    // a lone carriage return.
    QCOMPARE(FileErrorText::writeFailure(path, "No such file or directory"),
             "无法写入文件 " + QDir::toNativeSeparators(path) + "\r文件夹不存在");
}

QTEST_APPLESS_MAIN(TestFileErrorText)
#include "tst_FileErrorText.moc"
