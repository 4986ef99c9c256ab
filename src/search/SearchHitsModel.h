#pragma once

#include "search/SearchIndex.h"

#include <QAbstractTableModel>

// The hits of a search across chats for a result list: chat name, time, sender and a one-line
// snippet, with where the match stands in the snippet for drawing it marked.
class SearchHitsModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { Chat, Time, Sender, Content, ColumnCount };
    enum Roles { HitStartRole = Qt::UserRole + 1, HitLengthRole };

    explicit SearchHitsModel(QObject* parent = nullptr);

    // chatNames: the shown name of each chat by user name; a chat without one shows its user name.
    void setHits(QList<SearchIndex::Hit> hits, const QString& text, QHash<QString, QString> chatNames);
    void clear();
    const SearchIndex::Hit& hit(int row) const { return m_hits.at(row); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  private:
    QList<SearchIndex::Hit> m_hits;
    QString m_text;
    QHash<QString, QString> m_chatNames;
};
