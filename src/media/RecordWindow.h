#pragma once

#include "browse/MessageKinds.h"

#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;

// The forwarded chat record window ("聊天记录"): the record's title and its items (sender, time,
// text or the item kind's short text). A double-click on an item that is itself a record opens it
// in a window of its own, the same way.
class RecordWindow : public QWidget {
    Q_OBJECT
  public:
    explicit RecordWindow(const MessageKinds::Parsed& record, QWidget* parent = nullptr);

    QTreeWidget* items() const { return m_items; }
    // Opens the nested record of an item row; nullptr when that item is no record.
    RecordWindow* openItem(int row);

  private:
    MessageKinds::Parsed m_record;
    QTreeWidget* m_items;
};

// A record window, deleted on closing; nested records stack above their parent.
RecordWindow* openRecordWindow(const MessageKinds::Parsed& record, QWidget* parent);
