// The forwarded chat record window over the fixture's record, which holds a record of its own.
#include "KindsChat.h"

#include "browse/MessageKinds.h"
#include "browse/MessageRowText.h"
#include "media/RecordWindow.h"

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTreeWidget>

class TestRecordWindow : public QObject {
    Q_OBJECT
  private slots:
    void listsItemsAndOpensANestedRecord();
};

// The test walks the forwarded message from its stored text down to a window, then into the record
// nested inside it.
void TestRecordWindow::listsItemsAndOpensANestedRecord() {
    // Index Id::Forwarded - 1 picks the forwarded message out of the contact's message list.
    const fixture::Message stored =
        fixture::KindsChat::contact().messages.at(fixture::KindsChat::Id::Forwarded - 1);
    QString member;
    QString body;
    // The stored text carries a sender prefix; the test stops unless it splits into member and
    // body, and only the body goes on to be parsed.
    QVERIFY(MessageRowText::splitSenderPrefix(stored.message, &member, &body));
    // Passing the body, not the whole stored text, lets MessageKinds::read see the record without
    // the member prefix in front of it.
    const MessageKinds::Parsed record = MessageKinds::read(49, body);

    QPointer<RecordWindow> window = openRecordWindow(record, nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->windowTitle(), "聊天记录");
    QCOMPARE(window->findChild<QLabel*>("title")->text(), "阿A和成员B的聊天记录");
    QTreeWidget* items = window->items();
    QCOMPARE(items->topLevelItemCount(), 5);
    QCOMPARE(items->topLevelItem(0)->text(0), "阿A");
    QCOMPARE(items->topLevelItem(0)->text(1), "2013-6-28 09:15");
    QCOMPARE(items->topLevelItem(0)->text(2), "明天几点出发？");
    // Angle brackets inside an item's text stay as plain characters in the third column.
    QCOMPARE(items->topLevelItem(1)->text(2), "七点半 <早点到>");
    // No item's text column may show raw dataitem markup from the record.
    for (int i = 0; i < items->topLevelItemCount(); ++i)
        QVERIFY(!items->topLevelItem(i)->text(2).contains("<dataitem"));

    // An item that holds no record, and an index past the end such as 99, both give nullptr
    // instead of a window.
    QCOMPARE(window->openItem(0), nullptr);
    QCOMPARE(window->openItem(99), nullptr);
    // Item 4, the last of the five, holds the nested record and opens a second RecordWindow.
    QPointer<RecordWindow> nested = window->openItem(4);
    QVERIFY(nested);
    QCOMPARE(nested->findChild<QLabel*>("title")->text(), "群聊的聊天记录");
    QCOMPARE(nested->items()->topLevelItemCount(), 2);
    QCOMPARE(nested->items()->topLevelItem(0)->text(2), "装备清单发群里了");
    QCOMPARE(nested->items()->topLevelItem(1)->text(0), "阿A");

    // Esc closes the nested window alone; the record stays.
    QVERIFY(QTest::qWaitForWindowExposed(nested));
    QTest::keyClick(nested, Qt::Key_Escape);
    // The QPointer turns null once the nested window is deleted, so QTRY_VERIFY waits for Esc to
    // close it while the outer window lives on.
    QTRY_VERIFY(nested.isNull());
    QVERIFY(window);
    // The outer window must be active again before Esc is sent to it, or the key would go
    // elsewhere.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(window.isNull());
}

QTEST_MAIN(TestRecordWindow)
#include "tst_RecordWindow.moc"
