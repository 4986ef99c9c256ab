/*
 * Tests the grid export (exportGrid) and the advanced export window TForm11 against a 30-message
 * chat that initTestCase builds once in a temporary account folder. ScriptedDialogs answers save,
 * filter and yes/no prompts from lists each case fills beforehand, and it records every message
 * box shown so the cases can count and read them. The database, settings and AppContext are shared
 * by all cases, and init empties the recorded boxes and pending answers before each one. The cases
 * cover the empty-chat warning, file naming by filter, the replace question, notices about cut
 * cells, the busy window, cancelling, the window's layout, choosing a style by preview, a full
 * paged run, a failed template fetch, and opening the window only once.
 */
#include "ScriptedDialogs.h"

#include "RecordFixture.h"
#include "base/IniSettings.h"
#include "browse/MessageModel.h"
#include "browse/MessageQuery.h"
#include "export/AdvancedExportWindow.h"
#include "export/ExportNotice.h"
#include "export/ExportState.h"
#include "export/GridExportAction.h"
#include "export/GridExportFile.h"
#include "store/Database.h"
#include "store/Md5Hex.h"
#include "store/StoreLayout.h"
#include "uikit/AppContext.h"
#include "uikit/BusyWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

class tst_ExportWindows : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Account folder under the temporary dir; filePath("acc/") keeps the trailing slash, and
    // StoreLayout builds paths from it.
    QString m_account;
    // Opened once in initTestCase and read by every case that opens the main chat; cases with
    // their own fixture open a local Database instead.
    Database m_db;
    // Built in initTestCase once the temporary path is known; AppContext refers to it, so it is
    // declared before m_context and outlives it.
    std::unique_ptr<IniSettings> m_settings;
    ScriptedDialogs m_dialogs;
    // Holds references to m_settings and m_dialogs; declared after them, so it is destroyed first.
    std::unique_ptr<AppContext> m_context;
    // The only contact; Md5Hex of this name selects its chat table and its picture folder.
    const QString m_user = "wxid_friend";

    // Path inside the out/ folder that initTestCase creates.
    QString out(const QString& name) const { return m_dir.filePath("out/" + name); }

  private slots:
    void initTestCase() {
        m_account = m_dir.filePath("acc/");
        fixture::Contact contact;
        contact.userName = m_user;
        contact.nickName = "小明";
        contact.hasChatTable = true;
        // 30 messages one minute apart from 1370671509, alternating direction by i % 2; i == 4
        // gets type 3 and the rest get 1; local ids run 1..30. The "<b>" in each text checks HTML
        // escaping.
        for (int i = 0; i < 30; ++i)
            contact.messages.append(
                {1370671509 + i * 60, i % 2, i == 4 ? 3 : 1, QString("第%1条<b>").arg(i), i + 1, 0});
        fixture::createAccountDatabase(m_account, {contact});
        // The picture is named "5" because the type-3 message (i == 4) has local id i + 1 = 5;
        // exportRun expects it copied out.
        fixture::writePicture(StoreLayout::picturePath(m_account, Md5Hex(m_user), "5"),
                              fixture::ImageFormat::Png, QSize(20, 10));
        m_db.open(StoreLayout::databasePath(m_account));
        m_settings = std::make_unique<IniSettings>(m_dir.filePath("settings.ini"));
        // No busy window here; exportRun and bigGridExportShowsProgress supply one.
        m_context.reset(new AppContext{*m_settings, m_dialogs, nullptr, QString()});
        QDir().mkpath(m_dir.filePath("out"));
    }

    // Resets only boxes and answers; each case sets saveAnswers and saveFilterAnswers itself.
    void init() {
        m_dialogs.boxes.clear();
        m_dialogs.answers.clear();
    }

    // The condition "1=1 and 1=0" matches nothing, so both entry points must refuse with the same
    // warning: two boxes in all, a null window, and an untouched slot.
    void emptyGridWarnsForBothButtons() {
        // A chat without rows, as after a search with no hits.
        MessageModel model;
        model.setDatabase(&m_db);
        model.open(MessageQuery::searchPlan(" 1=1", " 1=1 and 1=0", Md5Hex(m_user),
                                            " order by CreateTime asc", "", "全部", "全部")
                       .messages);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(exportGrid(*m_context, nullptr, model, {true, true, true, true}), QString());
        QPointer<TForm11> slot;
        QCOMPARE(openAdvancedExport(*m_context, nullptr, slot, {&model, "", "", m_account, "", ""}), nullptr);
        QVERIFY(slot.isNull());
        QCOMPARE(m_dialogs.boxes.size(), 2);
        for (const ScriptedDialogs::Box& box : m_dialogs.boxes) {
            QCOMPARE(box.caption, "警告");
            QCOMPARE(box.text, "没有东西可以导出！");
            QCOMPARE(box.icon, Dialogs::Icon::Warning);
        }
    }

    // Filter 0 writes .xls, 1 writes .html and 2 writes .xlsx; a bare name gains the extension and
    // a different one is replaced, e.g. abc.txt becomes abc.xls.
    void gridExportByFilter_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("written");
        QTest::newRow("html abc") << "abc" << 1 << "abc.html";
        QTest::newRow("html abc.htm") << "abc2.htm" << 1 << "abc2.html";
        QTest::newRow("excel abc.txt") << "abc.txt" << 0 << "abc.xls";
        QTest::newRow("xlsx") << "modern" << 2 << "modern.xlsx";
    }
    // Also checks that ExportState remembers the name as chosen, not as written.
    void gridExportByFilter() {
        QFETCH(QString, chosen);
        QFETCH(int, filter);
        QFETCH(QString, written);
        MessageModel model;
        model.setDatabase(&m_db);
        model.open(MessageQuery::fullMessageStatement(Md5Hex(m_user)));
        m_dialogs.saveAnswers = {out(chosen)};
        m_dialogs.saveFilterAnswers = {filter};
        QCOMPARE(exportGrid(*m_context, nullptr, model, {true, true, true, true, false, false, false}),
                 out(written));
        QVERIFY(QFile::exists(out(written)));
        QCOMPARE(ExportState::lastGridExportName(), out(chosen));
        if (filter == 1) {
            const QString page = QString::fromUtf8(fixture::readBytes(out(written)));
            QVERIFY(page.contains("<td>第29条&lt;b&gt;</td>"));
            // 30 messages give 31 rows, one more than the message count; the same offset holds in
            // bigGridExportShowsProgress.
            QCOMPARE(page.count("<tr>"), 31);
        }
    }

    // The question comes only when the name actually written differs from the chosen one and
    // already exists; the save dialog covered the chosen name itself.
    void gridExportAsksBeforeReplacing_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("existing");
        QTest::addColumn<int>("answer");  // Dialogs::Answer
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("written");
        const int yes = int(Dialogs::Answer::Yes);
        const int no = int(Dialogs::Answer::No);
        QTest::newRow("bare name, refused") << "wangfang" << 0 << "wangfang.xls" << no << true << false;
        QTest::newRow("bare name, replaced") << "wangfang2" << 0 << "wangfang2.xls" << yes << true << true;
        QTest::newRow("extension replaced") << "page.htm" << 1 << "page.html" << no << true << false;
        QTest::newRow("other extension") << "sheet.txt" << 2 << "sheet.xlsx" << no << true << false;
        // The dialog asked about the very name it returned: no second question.
        QTest::newRow("name as written") << "same.xls" << 0 << "same.xls" << no << false << true;
        QTest::newRow("nothing there") << "fresh" << 0 << "" << no << false << true;
    }
    void gridExportAsksBeforeReplacing() {
        QFETCH(QString, chosen);
        QFETCH(int, filter);
        QFETCH(QString, existing);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, written);
        // Computed the same way the export names its file, so the rows' existing column must agree
        // with it (checked just below).
        const QString target =
            out(GridExportFile::targetPath(chosen, GridExportFile::formatForFilter(filter)));
        if (!existing.isEmpty()) {
            QCOMPARE(out(existing), target);
            // Foreign bytes let the last check tell whether the file was overwritten.
            fixture::writeBytes(target, "another chat's export");
        }
        MessageModel model;
        model.setDatabase(&m_db);
        model.open(MessageQuery::fullMessageStatement(Md5Hex(m_user)));
        m_dialogs.saveAnswers = {out(chosen)};
        m_dialogs.saveFilterAnswers = {filter};
        m_dialogs.answers = {Dialogs::Answer(answer)};
        const QString result = exportGrid(*m_context, nullptr, model, {true, true, true, true});
        // The written path on success; empty when the user refused to replace.
        QCOMPARE(result, written ? target : QString());
        QCOMPARE(m_dialogs.boxes.size(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(m_dialogs.boxes.at(0).icon, Dialogs::Icon::Question);
            QVERIFY2(m_dialogs.boxes.at(0).text.startsWith(QDir::toNativeSeparators(target) + " 已存在。"),
                     qPrintable(m_dialogs.boxes.at(0).text));
        }
        // The seeded bytes survive exactly when nothing was written; in the "fresh" row the file
        // starts absent, so the comparison is false and written is true.
        QCOMPARE(fixture::readBytes(target) == "another chat's export", !written);
        m_dialogs.answers.clear();
    }

    // The bare name "kept" becomes kept.html; answering No leaves no pages and the earlier content
    // untouched.
    void pagedExportAsksBeforeReplacing() {
        MessageModel model;
        model.setDatabase(&m_db);
        model.open(MessageQuery::fullMessageStatement(Md5Hex(m_user)));
        fixture::writeBytes(out("kept.html"), "another chat's pages");
        TForm11 window(*m_context, {&model, Md5Hex(m_user), "1370671509", m_account, "", "小明"});
        m_dialogs.saveAnswers = {out("kept")};
        m_dialogs.answers = {Dialogs::Answer::No};
        QCOMPARE(window.cxButton3Click(), QStringList());
        QCOMPARE(m_dialogs.boxes.size(), 1);
        QVERIFY(m_dialogs.boxes.at(0).text.startsWith(QDir::toNativeSeparators(out("kept.html"))));
        QCOMPARE(fixture::readBytes(out("kept.html")), QByteArray("another chat's pages"));
    }

    // Each entry is "caption|text"; both spreadsheet formats report one cut cell, while HTML
    // writes the cell whole without a box.
    void gridExportReportsCutCells_data() {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QStringList>("boxes");
        const QStringList oneCut{"提示|有 1 个单元格的内容超过 32767 个字符（表格文件一格的上限），已截断。"};
        QTest::newRow("xls") << 0 << oneCut;
        QTest::newRow("xlsx") << 2 << oneCut;
        QTest::newRow("web page keeps it whole") << 1 << QStringList{};
    }
    void gridExportReportsCutCells() {
        QFETCH(int, filter);
        QFETCH(QStringList, boxes);
        QTemporaryDir dir;
        fixture::Contact contact;
        contact.userName = m_user;
        contact.hasChatTable = true;
        // 40000 characters exceed the 32767 limit, so only this cell is cut; "short" stays whole.
        contact.messages = {{1370671509, 0, 1, QString(40000, QChar('x')), 1, 0},
                            {1370671569, 1, 1, QString("short"), 2, 0}};
        fixture::createAccountDatabase(dir.filePath("acc/"), {contact});
        Database db;
        db.open(StoreLayout::databasePath(dir.filePath("acc/")));
        MessageModel model;
        model.setDatabase(&db);
        model.open(MessageQuery::fullMessageStatement(Md5Hex(m_user)));
        // Writes into this case's own temporary dir rather than out/.
        m_dialogs.saveAnswers = {dir.filePath("long")};
        m_dialogs.saveFilterAnswers = {filter};
        QVERIFY(!exportGrid(*m_context, nullptr, model, {true, true, true, true}).isEmpty());
        QStringList shown;
        for (const ScriptedDialogs::Box& box : m_dialogs.boxes)
            shown << box.caption + "|" + box.text;
        QCOMPARE(shown, boxes);
    }

    // kBusyExportRows + 10 generated rows push the chat past the busy threshold; the page then
    // holds kBusyExportRows + 11 rows, one more than the messages.
    void bigGridExportShowsProgress() {
        // A chat big enough for the busy window: the export runs behind it and says how far it got.
        QTemporaryDir dir;
        const QString account = dir.filePath("big/");
        fixture::Contact contact;
        contact.userName = m_user;
        contact.hasChatTable = true;
        fixture::createAccountDatabase(account, {contact});
        fixture::appendGeneratedMessages(StoreLayout::databasePath(account), m_user, kBusyExportRows + 10,
                                         1370000000);
        Database db;
        db.open(StoreLayout::databasePath(account));
        MessageModel model;
        model.setDatabase(&db);
        model.open(MessageQuery::fullMessageStatement(Md5Hex(m_user)));
        QWidget window;
        window.show();
        TForm7 busy(&window);
        // A local context with the busy window, so m_context keeps none.
        AppContext context{*m_settings, m_dialogs, &busy, QString()};
        m_dialogs.saveAnswers = {out("big")};
        m_dialogs.saveFilterAnswers = {1};
        QCOMPARE(exportGrid(context, &window, model, {true, true, true, true}), out("big.html"));
        QVERIFY(busy.tip().startsWith("正在导出，请稍候..."));
        // After the export the busy window is hidden again and the parent re-enabled.
        QVERIFY(!busy.isVisible());
        QVERIFY(window.isEnabled());
        const QString page = QString::fromUtf8(fixture::readBytes(out("big.html")));
        QCOMPARE(page.count("<tr>"), kBusyExportRows + 11);
    }

    // An empty saveAnswers acts as a cancelled save dialog: the result is empty, no file is added,
    // and no box is shown.
    void gridExportCancelled() {
        MessageModel model;
        model.setDatabase(&m_db);
        model.open(MessageQuery::fullMessageStatement(Md5Hex(m_user)));
        m_dialogs.saveAnswers.clear();
        const QStringList before = QDir(m_dir.filePath("out")).entryList(QDir::Files);
        QCOMPARE(exportGrid(*m_context, nullptr, model, {true, true, true, true}), QString());
        QCOMPARE(QDir(m_dir.filePath("out")).entryList(QDir::Files), before);
        QVERIFY(m_dialogs.boxes.isEmpty());
    }

    // Checks the default state: size, checked boxes, page sizes with 700 selected, the default
    // button, and the selection frame sitting 2 px up and left of image 1.
    void windowControls() {
        MessageModel model;
        TForm11 window(*m_context, {&model, "", "", m_account, "", ""});
        QCOMPARE(window.windowTitle(), "高级导出");
        QCOMPARE(window.size(), QSize(600, 352));
        QVERIFY(window.ACheckBox1->isChecked() && window.ICheckBox1->isChecked() &&
                window.PageCheckBox1->isChecked());
        QCOMPARE(window.ACheckBox1->text(), "导出语音到页面");
        QCOMPARE(window.PageComboBox1->currentText(), "700");
        QStringList items;
        for (int i = 0; i < window.PageComboBox1->count(); ++i)
            items.append(window.PageComboBox1->itemText(i));
        QCOMPARE(items, (QStringList{"700", "1000", "1500", "3000", "5000", "10000"}));
        QCOMPARE(window.cxButton3->text(), "开始导出");
        QVERIFY(window.cxButton3->isDefault());
        QCOMPARE(window.image(1)->toolTip(), "点击查看演示页面");
        QCOMPARE(window.selectionFrame()->pos(), window.image(1)->pos() - QPoint(2, 2));
    }

    // The previews by place: top row Image1, Image3, Image2, Image4; bottom row Image8, Image7,
    // Image5, Image6; each selects its place's style.
    void previewsSelectStylesByPlace() {
        MessageModel model;
        TForm11 window(*m_context, {&model, "", "", m_account, "", ""});
        // Image numbers in place order: place p selects style p + 1.
        const int byPlace[] = {1, 3, 2, 4, 8, 7, 5, 6};
        for (int place = 0; place < 8; ++place) {
            QLabel* preview = window.image(byPlace[place]);
            // Places 4 to 7 lie below image 1 and places 0 to 3 on its row.
            QCOMPARE(preview->pos().y() > window.image(1)->pos().y(), place >= 4);
            // place % 4 skips the first of each row; every other preview lies right of the one
            // before it.
            if (place % 4)
                QVERIFY(preview->pos().x() > window.image(byPlace[place - 1])->pos().x());
            QTest::mouseClick(preview, Qt::LeftButton);
            QCOMPARE(ExportState::pageStyle(), place + 1);
            QCOMPARE(window.selectionFrame()->pos(), preview->pos() - QPoint(2, 2));
        }
        // A new window frames the style picked last, the one its export will use.
        QTest::mouseClick(window.image(3), Qt::LeftButton);
        // Image 3 sits at place 1, so style 2; image 6 below sits at place 7, so style 8.
        TForm11 second(*m_context, {&model, "", "", m_account, "", ""});
        QCOMPARE(second.selectionFrame()->pos(), second.image(3)->pos() - QPoint(2, 2));
        QCOMPARE(ExportState::pageStyle(), 2);
        QTest::mouseClick(second.image(6), Qt::LeftButton);
        TForm11 third(*m_context, {&model, "", "", m_account, "", ""});
        QCOMPARE(third.selectionFrame()->pos(), third.image(6)->pos() - QPoint(2, 2));
        QCOMPARE(ExportState::pageStyle(), 8);
    }

    // The busy window is set on the shared context and cleared right after the run, because
    // m_context outlives this local TForm7.
    void exportRun() {
        MessageModel model;
        model.setDatabase(&m_db);
        model.open(MessageQuery::fullMessageStatement(Md5Hex(m_user)));
        TForm7 busy(nullptr);
        m_context->busy = &busy;
        TForm11 window(*m_context, {&model, Md5Hex(m_user), "1370671509", m_account, "帐号：me", " "});
        window.PageComboBox1->setCurrentText("700");
        // The name with a dot is written exactly as chosen, unlike "kept" in
        // pagedExportAsksBeforeReplacing.
        m_dialogs.saveAnswers = {out("run.2013")};
        const QStringList pages = window.cxButton3Click();
        m_context->busy = nullptr;
        QCOMPARE(pages, QStringList{out("run.2013")});
        QVERIFY(window.isEnabled());
        QVERIFY(!busy.isVisible());
        // 30 records at 700 per page make one page, so the page bar reads 1 and the record bar 30.
        QCOMPARE(window.cxProgressBar2->value(), 1);
        QCOMPARE(window.cxProgressBar1->value(), 30);
        const QString page = QString::fromUtf8(fixture::readBytes(out("run.2013")));
        // The title takes "me" from the fifth argument "帐号：me".
        QVERIFY(page.contains("<title>me 的记录</title>"));
        QCOMPARE(page.count("class=\"t1tr1\""), 30);
        QVERIFY(page.contains("第3条&lt;b&gt;"));
        // The PNG made for local id 5 is written as a jpg named by local id and 1370671509, the
        // third argument.
        QVERIFY(QFile::exists(out("Img/" + Md5Hex(m_user) + "/5_1370671509.jpg")));
        QVERIFY(m_dialogs.boxes.isEmpty());
        // One line in the window says what was written and offers the folder; no box.
        QVERIFY(window.notice()->isVisibleTo(&window));
        QVERIFY2(window.notice()->text().startsWith("已导出 30 条记录到 run.2013 "),
                 qPrintable(window.notice()->text()));
        m_dialogs.openedFolders.clear();
        // Activating the "folder" link asks the dialogs to open the output folder's absolute path.
        emit window.notice()->linkActivated("folder");
        QCOMPARE(m_dialogs.openedFolders, QStringList{QDir(out("")).absolutePath()});
    }

    void templateFailureWritesNothing() {
        MessageModel model;
        model.setDatabase(&m_db);
        model.open(MessageQuery::fullMessageStatement(Md5Hex(m_user)));
        // Port 1 on localhost makes the header fetch fail; the setting is emptied after the call
        // so later cases do not read it.
        m_settings->writeString("Servers", "TemplateServer1", "http://127.0.0.1:1/");
        TForm11 window(*m_context, {&model, Md5Hex(m_user), "1", m_account, "", "小明"});
        m_dialogs.saveAnswers = {out("failed.html")};
        QCOMPARE(window.cxButton3Click(), QStringList());
        m_settings->writeString("Servers", "TemplateServer1", "");
        QVERIFY(!QFile::exists(out("failed.html")));
        QVERIFY(window.isEnabled());
        QCOMPARE(m_dialogs.boxes.size(), 1);
        QCOMPARE(m_dialogs.boxes.at(0).caption, "提示");
        QCOMPARE(m_dialogs.boxes.at(0).icon, Dialogs::Icon::Error);
        // The error box text starts with the fixed message followed by the error placeholder.
        QVERIFY(m_dialogs.boxes.at(0).text.startsWith(
            "头文件获取失败，请检查您的网络连接设置后再次尝试导出！\r{@Error}"));
    }

    // The second call returns the open window through slot; after close, processing DeferredDelete
    // destroys it and empties the QPointer.
    void openOnce() {
        MessageModel model;
        model.setDatabase(&m_db);
        model.open(MessageQuery::fullMessageStatement(Md5Hex(m_user)));
        QPointer<TForm11> slot;
        TForm11* first = openAdvancedExport(*m_context, nullptr, slot, {&model, "", "", m_account, "", ""});
        QVERIFY(first);
        QCOMPARE(openAdvancedExport(*m_context, nullptr, slot, {&model, "", "", m_account, "", ""}), first);
        first->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(slot.isNull());
    }
};

// QTEST_MAIN creates a full application, which the widget cases here need.
QTEST_MAIN(tst_ExportWindows)
#include "tst_ExportWindows.moc"
