#pragma once

#include <QTableView>

// A grid that shows a short centred text while its model has no rows ("no data yet").
class EmptyTextTableView : public QTableView {
    Q_OBJECT
  public:
    explicit EmptyTextTableView(QWidget* parent = nullptr) : QTableView(parent) {}

    void setEmptyText(const QString& text);
    const QString& emptyText() const { return m_emptyText; }
    // True while the empty text is painted: no model, or a model without rows.
    bool showsEmptyText() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString m_emptyText;
};
