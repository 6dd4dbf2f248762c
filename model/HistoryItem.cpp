/*
 * Makes a history list's parameter list build history items for its entries.
 */
#include "model/HistoryItem.h"

CParameterItem* CHistoryParameterList::CreateParameterItem() const { return new CHistoryItem; }
