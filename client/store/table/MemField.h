// A field of an in-memory table: its name, type and size, or the function that calculates it.
#pragma once

#include <QString>
#include <QVariant>

#include <functional>

namespace mirrel {

class MemRow;

enum class FieldType {
    Integer, // qint64
    Boolean, // bool
    Text,    // QString, at most size UTF-16 units when size > 0
};

using CalcFunction = std::function<QVariant(const MemRow&)>;

struct MemField {
    QString name;
    FieldType type = FieldType::Text;
    int size = 0;
    CalcFunction calc; // set for a calculated field, which holds no value of its own

    bool calculated() const { return static_cast<bool>(calc); }
};

} // namespace mirrel
