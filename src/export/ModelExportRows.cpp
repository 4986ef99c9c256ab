#include "export/ModelExportRows.h"

#include "browse/MessageModel.h"

int ModelExportRows::rowCount() const {
    return m_model.rowCount();
}

ExportRow ModelExportRows::row(int index) {
    ExportRow row;
    row.sender = m_model.value(index, MessageModel::Sender).toString();
    row.time = m_model.value(index, MessageModel::Time).toString();
    row.type = m_model.value(index, MessageModel::Type).toInt();
    row.content = m_model.value(index, MessageModel::Content).toString();
    row.localId = m_model.value(index, MessageModel::LocalId).toString();
    return row;
}
