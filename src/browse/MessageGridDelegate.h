#pragma once

#include "browse/MessageGridStyles.h"

#include <QSet>
#include <QStyledItemDelegate>

// Draws the message grid's cells: the row and selection styles, the sender colour on the sender
// and content cells, an ellipsis for text that does not fit, and one cell for a run of equal
// neighbours in the merged columns (drawn, not spanned: spans do not scale to a million rows).
class MessageGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    explicit MessageGridDelegate(QObject* parent = nullptr);

    void setMergedColumns(const QSet<int>& columns) { m_merged = columns; }
    void setCentredColumns(const QSet<int>& columns) { m_centred = columns; }
    void setSenderColumn(int column) { m_senderColumn = column; }
    void setDeleteMode(bool on) { m_deleteMode = on; }
    bool deleteMode() const { return m_deleteMode; }
    const MessageGridStyles& styles() const { return m_styles; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // What a cell is drawn with; painting uses it, tests read it.
    struct CellLook {
        QColor background;
        QColor text;
        QFont font;
        Qt::Alignment alignment;
        bool recoloured = false;  // sender colour applied
        int runFirst = 0;         // first and last row of the cell's merged run (itself when unmerged)
        int runLast = 0;
        bool lineBelow = true;
    };
    CellLook look(const QStyleOptionViewItem& option, const QModelIndex& index, int firstVisible,
                  int lastVisible) const;

    // What a cell of that width shows of a text: white-space runs made one space and cut with an
    // ellipsis where it does not fit. Only a prefix of the text a cell could ever show is read, so a
    // message of megabytes paints as fast as a short one.
    static QString shownText(QStringView text, const QFont& font, int width);
    // The text from its start with white-space runs made one space (QString::simplified), at most
    // limit characters of it, reading at most kReadFactor × limit characters of the text. truncated
    // tells that text was left unread.
    struct Prefix {
        QString text;
        bool truncated = false;
    };
    static constexpr qsizetype kReadFactor = 8;
    static Prefix simplifiedPrefix(QStringView text, qsizetype limit);

    // The selected row's background for the view's state.
    QColor selectedBackground(bool viewHasFocus) const;

    static constexpr QColor gridLineColour() { return QColor(212, 212, 212); }

  private:
    MessageGridStyles m_styles;
    QSet<int> m_merged;
    QSet<int> m_centred;
    int m_senderColumn = 1;
    bool m_deleteMode = false;
};
