/*
 * Checks that ServerAddresses, built over an IniSettings, reads the update and template server
 * lists and the web site base from the [Servers] section of a settings file. Each data row writes
 * a temporary file with that section header, a WebSite key and the row's own lines, then compares
 * both lists and one joined page address. The rows pin down the rules: numbered keys come back in
 * number order even with gaps, blank values are dropped, surrounding spaces are trimmed, a
 * trailing slash is added, and keys under any other section are ignored.
 */
#include "base/IniSettings.h"
#include "base/ServerAddresses.h"

#include <QTemporaryDir>
#include <QTest>

class TestServerAddresses : public QObject {
    Q_OBJECT
  private slots:
    void nothingSetMeansNoServers();
    void serversInOrder_data();
    void serversInOrder();
};

// The settings point at a file that is never created in the temporary folder, so every answer must
// be empty, the joined page included, rather than a half-built address.
void TestServerAddresses::nothingSetMeansNoServers() {
    QTemporaryDir dir;
    IniSettings settings(dir.filePath("VeskWX.Dat"));
    const ServerAddresses servers(settings);
    QVERIFY(servers.updateServers().isEmpty());
    QVERIFY(servers.templateServers().isEmpty());
    QVERIFY(servers.webSitePage("wx.html?Menu20130608").isEmpty());
}

void TestServerAddresses::serversInOrder_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("update");
    QTest::addColumn<QStringList>("templates");

    QTest::newRow("all set") << QStringList{"UpdateServer1=https://a.example.org/",
                                            "UpdateServer2=https://b.example.org/",
                                            "UpdateServer3=https://c.example.org/",
                                            "TemplateServer1=https://t.example.org/",
                                            "TemplateServer2=https://u.example.org/"}
                             << QStringList{"https://a.example.org/", "https://b.example.org/",
                                            "https://c.example.org/"}
                             << QStringList{"https://t.example.org/", "https://u.example.org/"};
    // One value has spaces around it and no trailing slash; it comes back trimmed and ending in a
    // slash. The blank UpdateServer1 is left out instead of giving an empty entry, and the lone
    // TemplateServer2 still fills the list.
    QTest::newRow("slash added, blanks dropped")
        << QStringList{"UpdateServer2= http://127.0.0.1:8080/svc ",
                       "UpdateServer1=   ", "TemplateServer2=http://t/x"}
        << QStringList{"http://127.0.0.1:8080/svc/"} << QStringList{"http://t/x/"};
    // The file lists number 3 before number 1; the result follows the key numbers, not the file's
    // order, and the missing number 2 leaves no hole.
    QTest::newRow("gap keeps order") << QStringList{"UpdateServer3=http://third/",
                                                    "UpdateServer1=http://first/"}
                                     << QStringList{"http://first/", "http://third/"} << QStringList{};
    // The section header is written after the WebSite line, so WebSite stays under [Servers] while
    // UpdateServer1 falls under the other section and is not read.
    QTest::newRow("other section ignored")
        << QStringList{"[Global]", "UpdateServer1=http://elsewhere/"} << QStringList{} << QStringList{};
}

void TestServerAddresses::serversInOrder() {
    QFETCH(QStringList, lines);
    QFETCH(QStringList, update);
    QFETCH(QStringList, templates);
    QTemporaryDir dir;
    QFile file(dir.filePath("VeskWX.Dat"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Every row shares the header and the WebSite key, so the page check below holds for each row;
    // the file is closed before IniSettings opens it, so all the bytes are on disk.
    file.write(("[Servers]\nWebSite=https://www.example.org\n" + lines.join('\n') + "\n").toUtf8());
    file.close();

    IniSettings settings(file.fileName());
    const ServerAddresses servers(settings);
    QCOMPARE(servers.updateServers(), update);
    QCOMPARE(servers.templateServers(), templates);
    // WebSite is stored without a trailing slash, and the page comes back joined with exactly one
    // slash.
    QCOMPARE(servers.webSitePage("wx.html?Menu20130608"),
             QString("https://www.example.org/wx.html?Menu20130608"));
}

QTEST_APPLESS_MAIN(TestServerAddresses)
#include "tst_ServerAddresses.moc"
