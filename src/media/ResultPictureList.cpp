#include "media/ResultPictureList.h"

#include "browse/LazyResultModel.h"
#include "store/Database.h"

ResultPictureList::ResultPictureList(LazyResultModel* model) : m_model(model) {}

int ResultPictureList::count() {
    return m_model ? m_model->rowCount() : 0;
}

QString ResultPictureList::text(int row, int position) {
    if (!m_model || row < 0 || row >= m_model->rowCount())
        return {};
    return m_model->value(row, position).toString();
}

QString ResultPictureList::localId(int row) {
    return text(row, kLocalIdPosition);
}

QString ResultPictureList::serverId(int row) {
    return text(row, kServerIdPosition);
}

int ResultPictureList::findServerId(const QString& serverId) {
    if (!m_model)
        return -1;
    // One statement on the table instead of reading every row of a long list.
    const QString column = m_model->fields().value(kServerIdPosition);
    try {
        if (!column.isEmpty() && m_model->database())
            return m_model->findFirstRow(column, serverId);
    } catch (const DatabaseError&) {
        // The walk below reads the same rows through the model.
    }
    return PictureList::findServerId(serverId);
}
