#include "export/ModelExportRows.h"

#include "app/UserError.h"
#include "browse/MessageModel.h"

ModelExportRows::ModelExportRows(LazyResultModel& model) : m_model(model), m_reader(model) {}

int ModelExportRows::rowCount() const {
    return m_reader.rowCount();
}

ExportRow ModelExportRows::fromPositions(const std::function<QVariant(int)>& value) {
    ExportRow row;
    row.sender = value(MessageModel::Sender).toString();
    row.time = value(MessageModel::Time).toString();
    row.type = value(MessageModel::Type).toInt();
    row.content = value(MessageModel::Content).toString();
    row.localId = value(MessageModel::LocalId).toString();
    return row;
}

ExportRow ModelExportRows::row(int index) {
    if (index < m_current)
        return fromPositions([&](int position) { return m_model.value(index, position); });
    while (m_current < index) {
        if (!m_reader.next())
            throw UserError(QStringLiteral("导出时聊天记录已被改变，请重新读取后再导出"));
        ++m_current;
    }
    return fromPositions([&](int position) { return m_reader.position(position); });
}
