#pragma once
#include <QList>
#include <QString>
#include <QStringView>

// Reading the attributes of one tag, as the page readers look at forms and their inputs.
namespace HtmlTag {

// One attribute of a tag: its name and its value (null when it has none).
struct Attribute
{
    QString name;
    QString value;
};

// The attributes of the tag text that follows the tag's name ("<input", "<form"), up to its closing
// bracket. Names end at a blank, "=", ">" or "/"; a value is quoted ("..." or '...') or runs to the
// next blank or ">". A quote that is never closed leaves that value empty.
QList<Attribute> attributes(QStringView tag);

// The value of the first attribute of that name (letter case ignored); null when there is none.
QString value(const QList<Attribute> &attributes, QStringView name);

bool isSpace(QChar c);

}
