#include "browse/ResultRowReader.h"

#include "browse/LazyResultModel.h"

ResultRowReader::ResultRowReader(LazyResultModel& model)
    : m_model(model),
      m_database(model.database()),
      m_statementText(model.passStatementText()),
      m_positionColumns(model.positionColumns()),
      m_resultColumns(model.resultColumns()),
      m_rowCount(model.rowCount()) {}

bool ResultRowReader::next() {
    if (m_finished)
        return false;
    if (m_model.heldInMemory()) {
        if (m_rowsRead >= m_rowCount) {
            m_finished = true;
            return false;
        }
    } else {
        if (!m_pass) {
            if (!m_database)
                throw DatabaseError(QStringLiteral("no database is open"));
            m_pass.emplace(m_database->prepare(m_statementText));
        }
        if (!m_pass->step()) {
            m_pass.reset();
            m_finished = true;
            return false;
        }
    }
    ++m_rowsRead;
    if (m_model.heldInMemory()) {
        m_values = m_model.heldRow(m_rowsRead - 1);  // shown already when it was read
        return true;
    }
    const int columns = m_pass->columnCount();
    m_values.resize(columns - 1);
    for (int c = 1; c < columns; ++c)
        m_values[c - 1] = m_pass->value(c);
    m_model.adjustRow(m_values);
    return true;
}

QVariant ResultRowReader::column(const QString& name) const {
    for (qsizetype c = 0; c < m_resultColumns.size(); ++c) {
        if (m_resultColumns.at(c).compare(name, Qt::CaseInsensitive) == 0)
            return m_values.value(c);
    }
    return {};
}
