/*
 * Shows a forwarded chat record as a title and a three-column tree, and opens nested records in
 * further windows. The window keeps its own copy of the record so openItem can map a
 * double-clicked row back to its item. Rows follow record.items one for one, plus one trailing "…"
 * row when items were left off. openItem rejects that row because its index is past the items.
 */
#include "media/RecordWindow.h"

#include "uikit/CloseOnEscape.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

RecordWindow::RecordWindow(const MessageKinds::Parsed& record, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint),
      m_record(record),
      m_items(new QTreeWidget(this)) {
    setObjectName(QStringLiteral("RecordWindow"));
    setWindowTitle(QStringLiteral("聊天记录"));
    resize(560, 420);
    auto* title = new QLabel(this);
    title->setObjectName(QStringLiteral("title"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    // A blank title falls back to the window's own title text.
    title->setText(record.title.trimmed().isEmpty() ? QStringLiteral("聊天记录") : record.title.trimmed());

    m_items->setObjectName(QStringLiteral("items"));
    m_items->setColumnCount(3);
    m_items->setHeaderLabels({QStringLiteral("发送者"), QStringLiteral("时间"), QStringLiteral("内容")});
    m_items->setRootIsDecorated(false);
    m_items->setWordWrap(true);
    m_items->header()->setStretchLastSection(true);
    for (const MessageKinds::RecordItem& item : record.items) {
        auto* row = new QTreeWidgetItem(m_items, {item.sender, item.time, item.text});
        if (!item.nestedRecord.isEmpty())
            row->setToolTip(2, QStringLiteral("双击查看这份聊天记录"));
    }
    if (record.itemsLeftOff > 0)
        new QTreeWidgetItem(m_items, {QString(), QString(), QStringLiteral("…")});
    // The first two columns fit their content, and the last stretches over the rest.
    m_items->resizeColumnToContents(0);
    m_items->resizeColumnToContents(1);
    connect(m_items, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { openItem(m_items->indexOfTopLevelItem(item)); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(m_items, 1);
    closeOnEscape(this);
}

RecordWindow* RecordWindow::openItem(int row) {
    if (row < 0 || row >= m_record.items.size() || m_record.items.at(row).nestedRecord.isEmpty())
        return nullptr;
    MessageKinds::Parsed nested = MessageKinds::readForwardedRecord(m_record.items.at(row).nestedRecord);
    // A nested record without a title takes the item's text as its title.
    if (nested.title.trimmed().isEmpty())
        nested.title = m_record.items.at(row).text;
    return openRecordWindow(nested, this);
}

RecordWindow* openRecordWindow(const MessageKinds::Parsed& record, QWidget* parent) {
    auto* window = new RecordWindow(record, parent);
    // The caller does not own the window; Qt deletes it on close. The parent keeps nested windows
    // above the window they came from.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}
