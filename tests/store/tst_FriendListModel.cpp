/*
 * Checks FriendListModel, which shows two read-only columns, name and last chat time, over a
 * FriendRows table while value() still reads any of the table's columns by name. The model tester
 * checks index and signal consistency after every change.
 */
#include "store/FriendListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

class TestFriendListModel : public QObject {
    Q_OBJECT
  private slots:
    void showsNameAndTime();
    void readsEveryColumnByName();
    void resetAndClear();
};

namespace {
// The columns hold UsrName twice with different values, and the second row carries nulls, so both
// lookup by name and null handling are tested.
FriendRows sampleRows() {
    FriendRows rows;
    rows.columns = {"NickName0", "ltime0", "UsrName", "NickName", "Sex", "UsrName", "ConRemark"};
    rows.rows = {
        {"Bob", "2024-01-02 03:04", "wxid_b", "b", qint64(1), "wxid_b_ext", "Bob"},
        {"Ann", QStringLiteral("文件没有记录！"), "wxid_a", "Ann", QVariant(), QVariant(), QVariant()},
    };
    return rows;
}
}  // namespace

void TestFriendListModel::showsNameAndTime() {
    FriendListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRows(sampleRows());
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 2);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("好友名"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("最后聊天"));
    QCOMPARE(model.index(0, 0).data().toString(), QString("Bob"));
    QCOMPARE(model.index(1, 1).data().toString(), QStringLiteral("文件没有记录！"));
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
    // A name that looks like markup shows literally in the tool tip too.
    FriendRows marked = sampleRows();
    // Markup and an image reference: if the tool tip were not escaped, the document would render
    // the tags and drop them from its plain text.
    marked.rows[0][0] = QStringLiteral("<b>Bob</b> <img src=\"/etc/hostname\">");
    model.setRows(marked);
    QTextDocument tip;
    tip.setHtml(model.index(0, 0).data(Qt::ToolTipRole).toString());
    QCOMPARE(tip.toPlainText(), marked.rows[0][0].toString());
    QVERIFY(!model.setData(model.index(0, 0), "x"));
}

void TestFriendListModel::readsEveryColumnByName() {
    FriendListModel model;
    model.setRows(sampleRows());
    QCOMPARE(model.value(0, "UsrName").toString(), QString("wxid_b"));
    // Names match regardless of case. With UsrName at positions 2 and 5, the first one is
    // returned: wxid_b rather than wxid_b_ext.
    QCOMPARE(model.value(0, "usrname").toString(), QString("wxid_b"));
    QCOMPARE(model.value(0, "Sex").toLongLong(), 1);
    QVERIFY(model.value(1, "Sex").isNull());
    QCOMPARE(model.value(1, "NickName0").toString(), QString("Ann"));
    // An unknown column and a row past the end both give an invalid QVariant, while a stored null
    // gives a valid null one.
    QVERIFY(!model.value(0, "NoSuchColumn").isValid());
    QVERIFY(!model.value(2, "UsrName").isValid());
}

void TestFriendListModel::resetAndClear() {
    FriendListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setRows(sampleRows());
    // setRows and clear each reset the model once, hence two resets.
    model.clear();
    QCOMPARE(resets.count(), 2);
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.index(0, 0).isValid());
    model.setRows(sampleRows());
    QCOMPARE(model.rowCount(), 2);
}

QTEST_APPLESS_MAIN(TestFriendListModel)
#include "tst_FriendListModel.moc"
