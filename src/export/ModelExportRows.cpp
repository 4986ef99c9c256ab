#include "export/ModelExportRows.h"

#include "base/UserError.h"
#include "browse/LazyResultModel.h"

ModelExportRows::ModelExportRows(LazyResultModel& model) : m_model(model), m_ahead(model) {}

int ModelExportRows::rowCount() const {
    return m_ahead.rowCount();
}

ExportRow ModelExportRows::row(int index) {
    if (index < m_current)
        return RowsReadAhead::rowFrom([&](int position) { return m_model.value(index, position); });
    while (m_current < index) {
        if (!m_ahead.next(&m_row))
            throw UserError(QStringLiteral("导出时聊天记录已被改变，请重新读取后再导出"));
        ++m_current;
    }
    return m_row;
}
