#pragma once

#include "export/ExportRows.h"
#include "export/ForwardRowCursor.h"
#include "export/RowsReadAhead.h"

class LazyResultModel;

// The message grid's result set read by the grid's column positions (1 des0, 3 time0, 5 type,
// 2 mes0, 6 MesLocalID), front to back in one pass over the table that reads ahead of the export.
class ModelExportRows : public ExportRowSource {
  public:
    explicit ModelExportRows(LazyResultModel& model);
    int rowCount() const override;
    // Rows are read in order; going back to an earlier row reads it by itself. Throws UserError
    // when the table lost rows since the grid was filled.
    ExportRow row(int index) override;

  private:
    LazyResultModel& m_model;
    RowsReadAhead m_ahead;
    ExportRow m_row;  // the row the cursor stands at
    ForwardRowCursor m_cursor;
};
