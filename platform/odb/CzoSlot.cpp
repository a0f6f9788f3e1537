/*
 * Holds one value as a kind plus separate fields for text, number with units, and list. Each
 * setter goes through SetEmpty first, so fields of other kinds hold defaults and the getters can
 * return them without checking the kind.
 */
#include "hostapi/CzoODB.h"

// The name and type arguments select nothing: a slot value takes whatever kind is read into it.
CzoSlot::CzoSlot(const char* /*name*/, int /*type*/) {}

void CzoSlot::Clear() {
  SetEmpty();
}

int CzoSlot::IsList() const {
  return kind_ == LIST;
}
int CzoSlot::IsText() const {
  return kind_ == TEXT;
}
int CzoSlot::IsNumber() const {
  return kind_ == NUMBER;
}
int CzoSlot::IsEmpty() const {
  return kind_ == EMPTY;
}
int CzoSlot::HasUnits() const {
  return kind_ == NUMBER && !units_.empty();
}

CStrList CzoSlot::List() const {
  return list_;
}
const char* CzoSlot::Text() const {
  return text_.c_str();
}
double CzoSlot::Number() const {
  return number_;
}
const char* CzoSlot::Units() const {
  return units_.c_str();
}
CzoSlot::Kind CzoSlot::GetKind() const {
  return kind_;
}

void CzoSlot::SetText(const char* text) {
  // Null makes the slot empty, while "" makes it a text of length 0.
  if (!text) {
    SetEmpty();
    return;
  }
  SetEmpty();
  kind_ = TEXT;
  text_ = text;
}

void CzoSlot::SetNumber(double value, const char* units) {
  SetEmpty();
  kind_ = NUMBER;
  number_ = value;
  units_ = units ? units : "";
}

void CzoSlot::SetList(const CStrList& list) {
  SetEmpty();
  kind_ = LIST;
  list_ = list;
}

void CzoSlot::SetEmpty() {
  kind_ = EMPTY;
  text_.clear();
  number_ = 0.0;
  units_.clear();
  list_.RemoveAll();
}
