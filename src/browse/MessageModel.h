#pragma once

#include "browse/LazyResultModel.h"
#include "browse/MessageRowText.h"

// The message result set behind the message grid (UniQ1), by the grid's column positions:
// 0 type0, 1 des0, 2 mes0, 3 time0, 4 MesSvrID, 5 type, 6 MesLocalID. Each row is shown through the
// chat's MessageRowText, so des0, mes0 and message read as the grid, the text window and the exports
// show them.
class MessageModel : public LazyResultModel {
    Q_OBJECT
  public:
    enum Position { TypeLabel = 0, Sender = 1, Content = 2, Time = 3, ServerId = 4, Type = 5, LocalId = 6 };

    explicit MessageModel(QObject* parent = nullptr);

    // Takes effect with the next open().
    void setRowText(MessageRowText rowText) { m_rowText = std::move(rowText); }
    const MessageRowText& rowText() const { return m_rowText; }

    // In a group chat the narrow sender column cuts members' names; the tool tip shows them whole.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  protected:
    void resultColumnsKnown() override;
    void adjustRow(QList<QVariant>& values) const override;
    QList<int> rowHookColumns() const override;

  private:
    MessageRowText m_rowText;
    int m_des = -1;
    int m_type = -1;
    int m_message = -1;
    int m_compression = -1;
    int m_sender = -1;
    int m_content = -1;
    int m_typeLabel = -1;
    int m_localId = -1;
};
