#pragma once

#include "uikit/EmptyTextTableView.h"

#include <QList>

class LazyResultModel;
class MessageGridDelegate;

// The message grid (cxGrid2 with its table view): read-only rows of 28 pixels under a 25-pixel
// header, columns sized to the width in proportion to their designed widths, hidden columns for
// the server id, type and local id, "当前无聊天数据" when empty. Before painting it has the model
// fetch the rows it shows plus a margin, so painting itself never waits on the database.
class MessageGridView : public EmptyTextTableView {
    Q_OBJECT
  public:
    explicit MessageGridView(QWidget* parent = nullptr);

    void setResultModel(LazyResultModel* model);
    LazyResultModel* resultModel() const { return m_model; }
    MessageGridDelegate* gridDelegate() const { return m_delegate; }

    // Delete mode changes the selected row's colour.
    void setDeleteMode(bool on);
    bool deleteMode() const;

    int currentRow() const;
    // Makes the row current, selected and visible.
    void focusRow(int row);

    static QString noDataText() { return QStringLiteral("当前无聊天数据"); }
    static constexpr int kRowHeight = 28;
    static constexpr int kHeaderHeight = 25;
    static constexpr int kPrefetchMargin = 40;
    // Designed widths of the positions; 0 for the columns that are never shown.
    static QList<int> designedWidths() { return {46, 51, 425, 110, 20, 0, 0}; }

    // Fetches the visible rows plus the margin; the paint event does this itself.
    void prefetchVisibleRows();

  signals:
    void keyReleased(int key);

  protected:
    void paintEvent(QPaintEvent* event) override;
    // A merged run draws its text in the middle of its visible part: when that part changes (a
    // scroll, rows arriving) every cell of it is drawn again, never only the cells that moved in.
    void scrollContentsBy(int dx, int dy) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

  private:
    void applyColumns();
    void startAtFirstRow();

    LazyResultModel* m_model = nullptr;
    MessageGridDelegate* m_delegate = nullptr;
};
