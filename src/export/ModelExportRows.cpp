/*
 * Feeds export rows from the grid model. Forward reads advance one shared read-ahead through the
 * cursor, while an index the cursor has already passed is rebuilt by itself from the model's
 * cells.
 */
#include "export/ModelExportRows.h"

#include "browse/LazyResultModel.h"

ModelExportRows::ModelExportRows(LazyResultModel& model) : m_model(model), m_ahead(model) {}

int ModelExportRows::rowCount() const {
    return m_ahead.rowCount();
}

ExportRow ModelExportRows::row(int index) {
    if (m_cursor.isBehind(index))
        return RowsReadAhead::rowFrom([&](int position) { return m_model.value(index, position); },
                                      [&] { return m_model.field(index, QStringLiteral("message")); });
    m_cursor.moveTo(index, [this] { return m_ahead.next(&m_row); });
    return m_row;
}
