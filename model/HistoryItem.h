// CHistoryItem: a parameter definition inside a history list's own parameter list (the
// values of a freeze-data or drive-recorder record). CHistoryParameterList is that list.
#pragma once

#include "model/ParameterItem.h"
#include "model/ParameterList.h"
#include "platform/Export.h"

class KVTLL_EXPORT CHistoryItem : public CParameterItem {
protected:
    ~CHistoryItem() override = default;
};

class KVTLL_EXPORT CHistoryParameterList : public CParameterList {
protected:
    ~CHistoryParameterList() override = default;
    CParameterItem* CreateParameterItem() const override;
};
