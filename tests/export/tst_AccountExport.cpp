/*
 * Exports a fixture account into temporary folders and then updates those exports, checking what
 * each run may write. init() rebuilds two chats, Ann's and Bo's. exportTo() runs ChatExport
 * through AccountExport in JSON, text or page form, and changePhone() deletes and adds messages so
 * an update has work. Folder snapshots taken before and after each run show which files an update
 * adds or rewrites, and that the rest keep their bytes. Other tests cover refused updates, damaged
 * manifests, the lock file, hand-edited files, names taken from the data, date ranges and
 * cancellation.
 */
#include "ArchiveReader.h"
#include "FolderSnapshot.h"
#include "RecordFixture.h"
#include "base/UserError.h"
#include "browse/DateRange.h"
#include "export/AccountExport.h"
#include "export/ExportManifest.h"
#include "export/PageLayout.h"
#include "store/Database.h"
#include "store/Md5Hex.h"
#include "store/StoreLayout.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Account folder name passed to StoreLayout and ChatExport for every path in these tests.
const QString kAccount = QStringLiteral("0123456789abcdef0123456789abcdef");
// Fixture clock: message id n is created at kT0 + n*60. So message 1, at kT0 + 60 = 1700000060, is
// each chat's first message, and media copies are named by that time.
constexpr qint64 kT0 = 1700000000;

fixture::Message text(qint64 id, const QString& body, int des = 0) {
    fixture::Message message;
    message.mesLocalId = id;
    message.mesSvrId = 9007199254740993LL + id;
    message.createTime = kT0 + id * 60;
    // des 0 shows as 我 in the text export, as the ann 8 line checked later bears out.
    message.des = des;
    message.type = 1;
    message.message = body;
    return message;
}

// Type 3 with des 1. A file for it exists only where writePicture put one at picturePath for this
// id.
fixture::Message picture(qint64 id) {
    fixture::Message message = text(id, QStringLiteral("<msg><img md5=\"x\"/></msg>"), 1);
    message.type = 3;
    return message;
}

// The links of a page (href and src), resolved against its folder.
QStringList links(const QString& page) {
    QStringList found;
    const QString text = QString::fromUtf8(fixture::readBytes(page));
    // A value runs up to the closing quote or a '#', so page#anchor yields page. A link that
    // starts with '#' does not match at all.
    static const QRegularExpression pattern(QStringLiteral("(?:href|src)=\"([^\"#]+)\""));
    auto it = pattern.globalMatch(text);
    while (it.hasNext())
        found.append(it.next().captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&")));
    return found;
}

}  // namespace

// Each test starts from buildAccount() via init(). exportTo() is the common way into
// AccountExport; tests that need other options build AccountExport themselves.
class TestAccountExport : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // m_records is the record root inside the temporary folder; m_accountPath is the account
    // folder within it.
    QString m_records;
    QString m_accountPath;
    // Numbers output folders out1, out2 and so on, so every run, even each data row of one test,
    // writes into a folder of its own.
    int m_run = 0;

    // The account database file, reopened each time a test changes the phone's data.
    QString database() const { return StoreLayout::databasePath(m_accountPath); }
    QString freshFolder() { return m_dir.filePath(QStringLiteral("out%1").arg(++m_run)); }

    // Two chats: Ann's (texts, a multi-line one, a picture whose file is there) and Bo's.
    void buildAccount() {
        // Records from an earlier test are removed first. Ann gets six texts whose des alternates
        // by id (1 for odd ids), then picture 7 with a 20x10 PNG, for 7 messages. Bo's three
        // two-line texts bring the total to 10.
        QDir(m_records).removeRecursively();
        QDir().mkpath(m_accountPath + "DB");
        fixture::Contact ann;
        ann.userName = "wxid_ann";
        ann.nickName = "Ann";
        ann.hasChatTable = true;
        for (qint64 id = 1; id <= 6; ++id)
            ann.messages.append(text(id, QStringLiteral("ann %1").arg(id), int(id % 2)));
        ann.messages.append(picture(7));
        fixture::Contact bo;
        bo.userName = "wxid_bo";
        bo.nickName = "Bo";
        bo.hasChatTable = true;
        for (qint64 id = 1; id <= 3; ++id)
            bo.messages.append(text(id, QStringLiteral("bo %1\nline two").arg(id)));
        fixture::createAccountDatabase(m_accountPath, {ann, bo});
        fixture::writePicture(StoreLayout::picturePath(m_accountPath, Md5Hex("wxid_ann"), "7"),
                              fixture::ImageFormat::Png, QSize(20, 10));
    }

    // What the phone holds after the export: two old messages gone, four new ones, a new picture.
    void changePhone() {
        Database db;
        db.open(database());
        // Deleting ids 2 and 3 and adding 8 to 11 leaves nine rows for Ann on the phone. An update
        // keeps the seven already exported and adds four, so the manifest counts 11.
        db.exec("delete from " + StoreLayout::chatTableName("wxid_ann") + " where MesLocalID in (2, 3)");
        db.close();
        fixture::appendMessages(
            database(), "wxid_ann",
            {text(8, "ann 8\nsecond line"), text(9, "ann 9", 1), picture(10), text(11, "ann 11")});
        fixture::writePicture(StoreLayout::picturePath(m_accountPath, Md5Hex("wxid_ann"), "10"),
                              fixture::ImageFormat::Jpeg, QSize(12, 12));
    }

    // Each run uses a new ChatExport with the given date range. Five rows a page and a 100 ms lock
    // wait keep page splits and the lock test small.
    AccountExport::Result exportTo(const QString& folder, ChatExport::Format format, bool update,
                                   AccountExport::Hooks hooks = {}, bool media = true,
                                   const DateRange& dates = {}) {
        ChatExport exporter(m_records, kAccount);
        exporter.setDateRange(dates);
        AccountExport::Options options;
        options.format = format;
        options.pages.perPage = 5;
        options.pages.media = media;
        options.update = update;
        options.lockWaitMs = 100;
        AccountExport run(exporter, folder, options);
        // run() returns how many chats and messages were written, how many chats failed, the
        // written file paths and whether the run was cancelled.
        return run.run(hooks);
    }

  private slots:
    void init() {
        // TZ=UTC fixes the printed times: message 8 at kT0 + 480 prints as 2023-11-14 22:21, the
        // line the text check expects.
        qputenv("TZ", "UTC");
        m_records = m_dir.filePath("records");
        m_accountPath = StoreLayout::accountPath(m_records, kAccount);
        buildAccount();
    }

    void updateKeepsWhatWasWrittenAndAddsTheNew_data() {
        QTest::addColumn<int>("format");
        QTest::newRow("json") << int(ChatExport::Format::Json);
        QTest::newRow("txt") << int(ChatExport::Format::Txt);
        QTest::newRow("pages") << int(ChatExport::Format::Pages);
    }

    void updateKeepsWhatWasWrittenAndAddsTheNew() {
        QFETCH(int, format);
        const auto chosen = ChatExport::Format(format);
        const QString folder = freshFolder();
        AccountExport::Result first = exportTo(folder, chosen, false);
        // The first export writes both chats, 7 + 3 = 10 messages; the update then writes only
        // Ann's four new ones.
        QCOMPARE(first.chats, 2);
        QCOMPARE(first.messages, 10);
        // The snapshot maps each path relative to the folder to its bytes, so comparing snapshots
        // shows exactly what a run touched.
        const QMap<QString, QByteArray> before = FolderSnapshot::take(folder);
        QVERIFY(before.contains(ExportManifest::fileName()));

        changePhone();
        const AccountExport::Result second = exportTo(folder, chosen, true);
        QCOMPARE(second.failed, 0);
        QCOMPARE(second.messages, 4);
        const QMap<QString, QByteArray> after = FolderSnapshot::take(folder);

        // Bo's chat had nothing new: untouched, and no new file for it.
        for (const QString& name : before.keys()) {
            if (name.startsWith("wxid_bo"))
                QCOMPARE(after.value(name), before.value(name));
        }
        QCOMPARE(after.keys().filter("wxid_bo").size(), before.keys().filter("wxid_bo").size());
        // The picture copied the first time is the same file; the new one is there too.
        const QString pictureFolder = "Img/" + Md5Hex("wxid_ann") + "/";
        const QStringList pictures = after.keys().filter(pictureFolder);
        // Pictures 7 and 10: one copied by the first export, one by the update.
        QCOMPARE(pictures.size(), 2);
        for (const QString& name : before.keys().filter(pictureFolder))
            QCOMPARE(after.value(name), before.value(name));

        ExportManifest manifest;
        QVERIFY(manifest.read(folder));
        QCOMPARE(manifest.chats.value("wxid_ann").messages, 11);
        QCOMPARE(manifest.chats.value("wxid_ann").lastLocalId, 11);

        if (chosen == ChatExport::Format::Json) {
            QCOMPARE(after.value("wxid_ann.json"), before.value("wxid_ann.json"));
            // Deleted on the phone, still in the export.
            QVERIFY(JsonArchive::read(folder + "/wxid_ann.json").texts().contains("ann 2"));
            // New messages go to a second part file. The picture message has no text, hence the
            // empty string; its media path points under the picture folder and the file exists.
            QCOMPARE(JsonArchive::read(folder + "/wxid_ann.2.json").texts(),
                     (QStringList{"ann 8\nsecond line", "ann 9", "", "ann 11"}));
            const JsonArchive part = JsonArchive::parse(after.value("wxid_ann.2.json"));
            QCOMPARE(part.part(), 2);
            const QString media = part.messages().at(2).toObject().value("media").toString();
            QVERIFY(media.startsWith(pictureFolder));
            QVERIFY(QFile::exists(folder + "/" + media));
        } else if (chosen == ChatExport::Format::Txt) {
            QCOMPARE(after.value("wxid_ann.txt"), before.value("wxid_ann.txt"));
            const QString added = QString::fromUtf8(after.value("wxid_ann.2.txt"));
            // Continuation lines of a message are indented four spaces under it.
            QVERIFY(added.contains("2023-11-14 22:21  我: ann 8\n    second line\n"));
            QVERIFY(added.contains("[图片 " + pictureFolder));
            // The second part holds only the new messages.
            QVERIFY(!added.contains("ann 6"));
        } else {
            // 7 + 4 rows at 5 a page: the last page was filled and a page added.
            QString all;
            for (int page = 1; page <= 3; ++page) {
                const QString path = folder + "/" + PageLayout::pageFileName("wxid_ann", page);
                QVERIFY2(QFile::exists(path), qPrintable(path));
                const QString html = QString::fromUtf8(fixture::readBytes(path));
                all += html;
                // Page counts: 5 + 2 rows before the update. The four new rows fill page 2 up to 5
                // and put 1 on page 3.
                QCOMPARE(html.count("class=\"t2td2\""), page < 3 ? 5 : 1);
                // Every page links every page, each link resolving.
                for (int other = 1; other <= 3; ++other)
                    QVERIFY(html.contains(PageLayout::pageFileName("wxid_ann", other).toHtmlEscaped()) ||
                            other == page);
                // Links are percent-decoded before the check, since file names may appear escaped
                // in them.
                for (const QString& link : links(path))
                    QVERIFY2(QFile::exists(folder + "/" + QUrl::fromPercentEncoding(link.toUtf8())),
                             qPrintable(link));
            }
            QVERIFY(all.contains("ann 2"));
            QVERIFY(all.contains("ann 11"));
            // Filling page 2 did not repeat a row.
            QCOMPARE(all.count("ann 8"), 1);
            QCOMPARE(manifest.chats.value("wxid_ann").pages, 3);
        }

        // Nothing new: nothing changes but the index and the manifest.
        const AccountExport::Result third = exportTo(folder, chosen, true);
        // Every file but the manifest keeps its bytes, and no file is added or removed.
        QCOMPARE(third.messages, 0);
        const QMap<QString, QByteArray> again = FolderSnapshot::take(folder);
        QCOMPARE(again.keys(), after.keys());
        for (const QString& name : after.keys()) {
            if (name != ExportManifest::fileName())
                QCOMPARE(again.value(name), after.value(name));
        }
    }

    // A picture, a film and an attached file missing at the first export and there at an update are
    // copied then, under the names their messages would have linked; nothing written before is
    // rewritten, a name already taken is not written over, and a copy is made once.
    void mediaThatAppearsLaterIsCopiedOnce_data() {
        QTest::addColumn<int>("format");
        QTest::newRow("json") << int(ChatExport::Format::Json);
        QTest::newRow("txt") << int(ChatExport::Format::Txt);
    }

    void mediaThatAppearsLaterIsCopiedOnce() {
        QFETCH(int, format);
        const auto chosen = ChatExport::Format(format);
        // The film (type 43) and two attachments (type 49, appmsg type 6, PDF) are added along
        // with picture 12, none with a file yet. mine is the same attachment as id 10, one minute
        // later. So after the first export four media are missing: one picture, one video and two
        // files.
        fixture::Message film = text(8, "<msg><videomsg playlength=\"3\"/></msg>", 1);
        film.type = 43;
        fixture::Message file = text(9,
                                     "<msg><appmsg><type>6</type><title>plan.PDF</title><appattach>"
                                     "<fileext>PDF</fileext></appattach></appmsg></msg>",
                                     1);
        file.type = 49;
        fixture::Message mine = file;
        mine.mesLocalId = 10;
        mine.createTime += 60;
        fixture::appendMessages(database(), "wxid_ann", {picture(12), film, file, mine});
        const QString folder = freshFolder();
        exportTo(folder, chosen, false);
        // The first export copies none of these four, and the manifest lists each as missing under
        // its kind.
        const QMap<QString, QByteArray> before = FolderSnapshot::take(folder);
        ExportManifest manifest;
        QVERIFY(manifest.read(folder));
        QCOMPARE(manifest.chats.value("wxid_ann").missing.pictures, QList<qint64>{12});
        QCOMPARE(manifest.chats.value("wxid_ann").missing.videos, QList<qint64>{8});
        QCOMPARE(manifest.chats.value("wxid_ann").missing.files.size(), 2);

        // The files appear in the record folder; one target name is already the user's.
        const QString hash = Md5Hex("wxid_ann");
        // stamp is kT0 + 60, the time of the chat's first message. Copies are named id_stamp.ext,
        // for example 12_1700000060.jpg.
        const QString stamp = QString::number(kT0 + 60);
        fixture::writePicture(StoreLayout::picturePath(m_accountPath, hash, "12"), fixture::ImageFormat::Png,
                              QSize(8, 8));
        fixture::writeBytes(StoreLayout::videoPath(m_accountPath, hash, "8"), "film bytes");
        fixture::writeBytes(StoreLayout::attachmentPath(m_accountPath, hash, "9", "PDF"), "plan bytes");
        fixture::writeBytes(StoreLayout::attachmentPath(m_accountPath, hash, "10", "PDF"), "other bytes");
        // This is the name message 10's attachment would get. The update leaves the user's bytes
        // in place and records no copy for 10.
        const QString usersFile = "Files/" + hash + "/10_" + stamp + ".pdf";
        fixture::writeBytes(folder + "/" + usersFile, "the user's own");
        // The chat's first message is gone from the phone: the copies still carry the time the
        // first export named media by.
        {
            Database db;
            db.open(database());
            db.exec("delete from Chat_" + hash + " where CreateTime = " + stamp);
        }

        // No message is new, so no part file is written; only media that have appeared are copied.
        const AccountExport::Result second = exportTo(folder, chosen, true);
        QCOMPARE(second.failed, 0);
        QCOMPARE(second.messages, 0);
        const QMap<QString, QByteArray> after = FolderSnapshot::take(folder);
        // The picture copy is named .jpg even though the fixture wrote PNG data.
        const QString picture = "Img/" + hash + "/12_" + stamp + ".jpg";
        const QString movie = "Video/" + hash + "/8_" + stamp + ".mp4";
        const QString plan = "Files/" + hash + "/9_" + stamp + ".pdf";
        QCOMPARE(after.value(picture),
                 fixture::readBytes(StoreLayout::picturePath(m_accountPath, hash, "12")));
        QCOMPARE(after.value(movie), QByteArray("film bytes"));
        QCOMPARE(after.value(plan), QByteArray("plan bytes"));
        QCOMPARE(after.value(usersFile), QByteArray("the user's own"));
        // Only the copies and the manifest are new or changed; no part file was written.
        QStringList changed;
        for (const QString& name : after.keys()) {
            // usersFile is left out because the test itself wrote it between the two snapshots.
            if (after.value(name) != before.value(name) && name != usersFile)
                changed.append(name);
        }
        QStringList expected{ExportManifest::fileName(), picture, movie, plan};
        expected.sort();
        changed.sort();
        QCOMPARE(changed, expected);

        QVERIFY(manifest.read(folder));
        const ExportManifest::Chat ann = manifest.chats.value("wxid_ann");
        QCOMPARE(ann.mediaAdded.value(12), QStringList{picture});
        QCOMPARE(ann.mediaAdded.value(8), QStringList{movie});
        QCOMPARE(ann.mediaAdded.value(9), QStringList{plan});
        QVERIFY(!ann.mediaAdded.contains(10));
        // The film's still is still missing, so it is waited for; the rest is settled.
        QCOMPARE(ann.missing.videos, QList<qint64>{8});
        QVERIFY(ann.missing.pictures.isEmpty());
        QVERIFY(ann.missing.files.isEmpty());

        // A picture that changes in the record folder afterwards is not copied again.
        fixture::writePicture(StoreLayout::picturePath(m_accountPath, hash, "12"), fixture::ImageFormat::Png,
                              QSize(16, 16));
        // mediaAdded already lists 12, so this update skips it; the folder keeps the same file set
        // and the same contents.
        exportTo(folder, chosen, true);
        const QMap<QString, QByteArray> again = FolderSnapshot::take(folder);
        for (const QString& name : after.keys()) {
            if (name != ExportManifest::fileName())
                QCOMPARE(again.value(name), after.value(name));
        }
        QCOMPARE(again.size(), after.size());
        QVERIFY(manifest.read(folder));
        QCOMPARE(manifest.chats.value("wxid_ann").mediaAdded.value(12), QStringList{picture});
    }

    // At eight rows a page, Ann's seven messages fit one page, written as wxid_ann.html. After
    // changePhone the eleven rows need 8 + 3, so the single page is renamed to the first numbered
    // page.
    void pagesGrowFromOnePage() {
        const QString folder = freshFolder();
        ChatExport exporter(m_records, kAccount);
        AccountExport::Options options;
        options.format = ChatExport::Format::Pages;
        options.pages.perPage = 8;
        options.userNames = {"wxid_ann"};
        AccountExport(exporter, folder, options).run();
        QVERIFY(QFile::exists(folder + "/wxid_ann.html"));
        changePhone();
        ChatExport later(m_records, kAccount);
        options.update = true;
        AccountExport(later, folder, options).run();
        // The single page became the first of two, under the name the navigation links.
        QVERIFY(!QFile::exists(folder + "/wxid_ann.html"));
        const QString first = folder + "/" + PageLayout::pageFileName("wxid_ann", 1);
        const QString second = folder + "/" + PageLayout::pageFileName("wxid_ann", 2);
        QCOMPARE(QString::fromUtf8(fixture::readBytes(first)).count("class=\"t2td2\""), 8);
        QCOMPARE(QString::fromUtf8(fixture::readBytes(second)).count("class=\"t2td2\""), 3);
        for (const QString& link : links(folder + "/index.html"))
            QVERIFY2(QFile::exists(folder + "/" + link), qPrintable(link));
    }

    // The folder was first exported as JSON with media; said is the part of the refusal that names
    // that earlier choice.
    void refusesAnotherFormatOrOptions_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("media");
        QTest::addColumn<QString>("said");
        QTest::newRow("other format") << int(ChatExport::Format::Txt) << true << "json";
        QTest::newRow("other options") << int(ChatExport::Format::Json) << false << "no-media";
    }

    void refusesAnotherFormatOrOptions() {
        QFETCH(int, format);
        QFETCH(bool, media);
        QFETCH(QString, said);
        const QString folder = freshFolder();
        exportTo(folder, ChatExport::Format::Json, false);
        changePhone();
        const QMap<QString, QByteArray> before = FolderSnapshot::take(folder);
        try {
            // The phone data has changed, so an accepted update would write new files; the
            // snapshot check below shows that nothing was written.
            exportTo(folder, ChatExport::Format(format), true, {}, media);
            QFAIL("the update was not refused");
        } catch (const UserError& error) {
            QVERIFY2(error.message().contains(said), qPrintable(error.message()));
            QVERIFY(error.message().contains("请选择相同的格式和选项"));
        }
        const FolderSnapshot::Files now = FolderSnapshot::take(folder);
        QVERIFY2(now == before, qPrintable(FolderSnapshot::difference(before, now)));
    }

    // One chat's update under a chosen name (`chat --update`) never takes another chat's files and
    // never splits a chat the folder holds into two sets of files.
    void chosenNamesAreChecked_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("said");
        QTest::newRow("another chat's name") << "wxid_bo"
                                             << "wxid_ann"
                                             << "属于另一个聊天";
        // Names clash regardless of case.
        QTest::newRow("another chat's name in other case") << "wxid_bo"
                                                           << "WXID_ANN"
                                                           << "属于另一个聊天";
        QTest::newRow("a known chat under a new name") << "wxid_ann"
                                                       << "ann"
                                                       << "已导出为 wxid_ann.json";
    }

    // The folder first holds only Ann's chat. Then a single-chat update with the index turned off
    // asks for baseName name.
    void chosenNamesAreChecked() {
        QFETCH(QString, user);
        QFETCH(QString, name);
        QFETCH(QString, said);
        const QString folder = freshFolder();
        ChatExport exporter(m_records, kAccount);
        AccountExport::Options options;
        options.format = ChatExport::Format::Json;
        options.userNames = {"wxid_ann"};
        options.lockWaitMs = 100;
        AccountExport(exporter, folder, options).run();
        changePhone();
        const QMap<QString, QByteArray> before = FolderSnapshot::take(folder);

        options.update = true;
        options.userNames = {user};
        options.index = false;
        options.baseName = name;
        try {
            AccountExport(exporter, folder, options).run();
            QFAIL("the chosen name was taken");
        } catch (const UserError& error) {
            QVERIFY2(error.message().contains(said), qPrintable(error.message()));
        }
        const FolderSnapshot::Files now = FolderSnapshot::take(folder);
        QVERIFY2(now == before, qPrintable(FolderSnapshot::difference(before, now)));

        // A name of its own: the chat is written under it, the index is left as it was.
        options.baseName = user == "wxid_ann" ? "wxid_ann" : "bo";
        const AccountExport::Result result = AccountExport(exporter, folder, options).run();
        QCOMPARE(result.failed, 0);
        QCOMPARE(result.written,
                 QStringList{folder + (user == "wxid_ann" ? "/wxid_ann.2.json" : "/bo.json")});
        QCOMPARE(fixture::readBytes(folder + "/index.json"), before.value("index.json"));
    }

    // A base name that climbs out with ../ and an unknown version number are each refused with a
    // UserError.
    void damagedManifestIsRefused() {
        const QString folder = freshFolder();
        exportTo(folder, ChatExport::Format::Json, false);
        fixture::writeBytes(folder + "/" + ExportManifest::fileName(),
                            "{\"kind\":\"talvik-export\",\"version\":1,"
                            "\"chats\":{\"x\":{\"base_name\":\"../x\"}}}");
        QVERIFY_THROWS_EXCEPTION(UserError, exportTo(folder, ChatExport::Format::Json, true));
        fixture::writeBytes(folder + "/" + ExportManifest::fileName(),
                            "{\"kind\":\"talvik-export\",\"version\":9}");
        QVERIFY_THROWS_EXCEPTION(UserError, exportTo(folder, ChatExport::Format::Json, true));
    }

    void lockKeepsASecondExportOut() {
        const QString folder = freshFolder();
        QDir().mkpath(folder);
        {
            // While this lock is held, the export gives up after lockWaitMs and writes no
            // manifest.
            QLockFile held(folder + "/" + ExportManifest::lockName());
            QVERIFY(held.tryLock(0));
            try {
                exportTo(folder, ChatExport::Format::Json, false);
                QFAIL("the export did not wait for the lock");
            } catch (const UserError& error) {
                QVERIFY2(error.message().contains("另一个 Talvik 正在导出"), qPrintable(error.message()));
            }
            QVERIFY(!QFile::exists(folder + "/" + ExportManifest::fileName()));
        }
        // A lock left by a process that is gone is taken over.
        QProcess gone;
        // true exits at once, which gives a process id whose process has already finished.
        gone.start("true");
        QVERIFY(gone.waitForStarted());
        const qint64 deadPid = gone.processId();
        QVERIFY(gone.waitForFinished());
        // The lock file is written in the pid, application name, host name layout that QLockFile
        // uses, naming the finished process. The export takes the lock over and removes it when
        // done.
        fixture::writeBytes(
            folder + "/" + ExportManifest::lockName(),
            QByteArray::number(deadPid) + "\ntrue\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        exportTo(folder, ChatExport::Format::Json, false);
        QVERIFY(QFile::exists(folder + "/" + ExportManifest::fileName()));
        QVERIFY(!QFile::exists(folder + "/" + ExportManifest::lockName()));
    }

    void handEditedFilesAreNotOverwritten() {
        const QString folder = freshFolder();
        // Page 2 and the index are edited by hand. Bo gains message 4, and Ann gets changePhone's
        // changes.
        exportTo(folder, ChatExport::Format::Pages, false);
        const QString page = folder + "/" + PageLayout::pageFileName("wxid_ann", 2);
        QByteArray edited = fixture::readBytes(page);
        edited.replace("ann 6", "ann six, as I remember it");
        fixture::writeBytes(page, edited);
        QByteArray index = fixture::readBytes(folder + "/index.html") + "<!-- my notes -->";
        fixture::writeBytes(folder + "/index.html", index);
        fixture::appendMessages(database(), "wxid_bo", {text(4, "bo 4")});
        changePhone();

        QStringList failed;
        QStringList notes;
        AccountExport::Hooks hooks;
        hooks.failed = [&failed](const QString& user, const QString& message) {
            failed << user + ": " + message;
        };
        hooks.note = [&notes](const QString& message) { notes << message; };
        // Ann's update fails once, through the failed hook, with a message containing 被改动. Her
        // edited page stays as edited and no page 3 is written, while Bo's chat is brought up to
        // date.
        const AccountExport::Result result = exportTo(folder, ChatExport::Format::Pages, true, hooks);
        QCOMPARE(failed.size(), 1);
        QVERIFY2(failed.at(0).startsWith("wxid_ann: ") && failed.at(0).contains("被改动"),
                 qPrintable(failed.at(0)));
        QCOMPARE(fixture::readBytes(page), edited);
        QVERIFY(!QFile::exists(folder + "/" + PageLayout::pageFileName("wxid_ann", 3)));
        // The other chat was brought up to date.
        QCOMPARE(result.chats, 1);
        QVERIFY(QString::fromUtf8(fixture::readBytes(folder + "/wxid_bo.html")).contains("bo 4"));
        // The index edited by hand stays; the new one is written beside it and said so.
        QCOMPARE(fixture::readBytes(folder + "/index.html"), index);
        QVERIFY(QFile::exists(folder + "/index.new.html"));
        QCOMPARE(notes.size(), 1);
        QVERIFY(notes.at(0).contains("index.new.html"));
        // The chat that failed is still recorded as before, so a later update can continue it.
        ExportManifest manifest;
        QVERIFY(manifest.read(folder));
        // 7 is Ann's message count from the first export.
        QCOMPARE(manifest.chats.value("wxid_ann").messages, 7);
    }

    // One user name climbs out of the folder with ../, one nickname holds a script tag, and one
    // chat is named index.
    void namesFromTheDataStayInside() {
        Database db;
        fixture::Contact odd;
        odd.userName = "../../index";
        odd.nickName = "<script>alert(1)</script>";
        odd.hasChatTable = true;
        odd.messages = {text(1, "odd")};
        fixture::Contact index;
        index.userName = "index";
        index.nickName = "Index";
        index.hasChatTable = true;
        index.messages = {text(1, "called index")};
        QDir(m_records).removeRecursively();
        QDir().mkpath(m_accountPath + "DB");
        fixture::createAccountDatabase(m_accountPath, {odd, index});
        const QString folder = freshFolder();
        const AccountExport::Result result = exportTo(folder, ChatExport::Format::Pages, false);
        QCOMPARE(result.chats, 2);
        // Every written path must lie under the export folder.
        for (const QString& file : result.written)
            QVERIFY2(StoreLayout::isUnder(folder + "/", file), qPrintable(file));
        const QString page = QString::fromUtf8(fixture::readBytes(folder + "/index.html"));
        QVERIFY(page.contains("&lt;script&gt;alert(1)&lt;/script&gt;"));
        QVERIFY(!page.contains("<script>alert"));
        // Both chats get one row and one link each, and no chat's page takes the name index.html.
        QCOMPARE(page.count("<tr data-t="), 2);
        const QStringList found = links(folder + "/index.html");
        QCOMPARE(found.size(), 2);
        for (const QString& link : found) {
            QVERIFY2(QFile::exists(folder + "/" + link), qPrintable(link));
            QVERIFY(link != "index.html");
        }
    }

    // Media copies carry the chat's first message time whatever rows an export holds: a date
    // range that leaves the first message out, and the update after it, name them alike, and the
    // manifest keeps the time.
    void mediaNamesCarryTheChatsFirstTime_data() {
        QTest::addColumn<int>("format");
        QTest::newRow("pages") << int(ChatExport::Format::Pages);
        QTest::newRow("json") << int(ChatExport::Format::Json);
        QTest::newRow("txt") << int(ChatExport::Format::Txt);
    }
    void mediaNamesCarryTheChatsFirstTime() {
        QFETCH(int, format);
        const auto chosen = ChatExport::Format(format);
        const QString hash = Md5Hex("wxid_ann");
        // kLater is three days after kT0. Each picture made by laterPicture is timed at kLater
        // plus its id and gets a 6x6 JPEG file.
        constexpr qint64 kLater = kT0 + 3 * 86400;
        const auto laterPicture = [&](qint64 id) {
            fixture::Message message = picture(id);
            message.createTime = kLater + id;
            fixture::writePicture(StoreLayout::picturePath(m_accountPath, hash, QString::number(id)),
                                  fixture::ImageFormat::Jpeg, QSize(6, 6));
            return message;
        };
        fixture::appendMessages(database(), "wxid_ann", {laterPicture(20)});
        const QDate day = QDateTime::fromSecsSinceEpoch(kLater).date();
        // The range covers only kLater's day, in UTC as set by init(), so message 1 and its time
        // fall outside every export in this test.
        const DateRange range(day, day);
        const QString firstTime = QString::number(kT0 + 60);

        const QString folder = freshFolder();
        const AccountExport::Result first = exportTo(folder, chosen, false, {}, true, range);
        QCOMPARE(first.failed, 0);
        QVERIFY2(QFile::exists(folder + "/Img/" + hash + "/20_" + firstTime + ".jpg"),
                 qPrintable(FolderSnapshot::paths(folder).join(QLatin1Char(' '))));
        ExportManifest manifest;
        QVERIFY(manifest.read(folder));
        // The manifest keeps the stamp, so the update names picture 21 with it as well.
        QCOMPARE(manifest.chats.value("wxid_ann").mediaStamp, firstTime);

        fixture::appendMessages(database(), "wxid_ann", {laterPicture(21)});
        const AccountExport::Result update = exportTo(folder, chosen, true, {}, true, range);
        QCOMPARE(update.failed, 0);
        // Only picture 21 is new within the range, hence one message.
        QCOMPARE(update.messages, 1);
        QVERIFY2(QFile::exists(folder + "/Img/" + hash + "/21_" + firstTime + ".jpg"),
                 qPrintable(FolderSnapshot::paths(folder).join(QLatin1Char(' '))));
    }

    void cancelKeepsWholeChats() {
        const QString folder = freshFolder();
        AccountExport::Hooks hooks;
        int chatsDone = 0;
        // progress records how many chats are done; cancelled turns true once one is, so the run
        // stops only after a whole chat.
        hooks.progress = [&chatsDone](const AccountExport::Progress& progress) {
            chatsDone = progress.chatsDone;
        };
        hooks.cancelled = [&chatsDone] { return chatsDone >= 1; };
        // With one chat done, the result reports cancelled and the manifest lists only that chat.
        const AccountExport::Result result = exportTo(folder, ChatExport::Format::Json, false, hooks);
        QVERIFY(result.cancelled);
        QCOMPARE(result.chats, 1);
        ExportManifest manifest;
        QVERIFY(manifest.read(folder));
        QCOMPARE(manifest.chats.size(), 1);
        // The file of the written chat holds exactly as many messages as the manifest counts for
        // it.
        const QString written = manifest.chats.cbegin()->files.constFirst();
        QCOMPARE(JsonArchive::read(folder + "/" + written).texts().size(),
                 int(manifest.chats.cbegin()->messages));
        // No temporary file is left, and an update finishes the rest.
        for (const QString& name : FolderSnapshot::take(folder).keys())
            QVERIFY2(name.endsWith(".json") || name.endsWith(".png") || name.startsWith("Img/") ||
                         name == ExportManifest::lockName(),
                     qPrintable(name));
        exportTo(folder, ChatExport::Format::Json, true);
        QVERIFY(manifest.read(folder));
        QCOMPARE(manifest.chats.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestAccountExport)
#include "tst_AccountExport.moc"
