// CLogicalManager: the single object through which the host reaches the library. It
// owns the product catalogue and the record of the connected ECU, keeps the small shared
// state the page logics read and write, the CAN timing values, the communication lock
// and the internal-mode level that decides which model items are visible.
//
// The start-up of a diagnosis and the re-establishment of a broken connection live in
// LogicalManagerStartup.cpp.
//
// The host creates the instance with GetInstance and deletes it once at shutdown.
#pragma once

#include <atomic>

#include "catalogue/DeviceInfoList.h"
#include "env/PathInfo.h"
#include "files/UserHistoryManager.h"
#include "model/ModelParameter.h"
#include "platform/Collections.h"
#include "platform/Export.h"
#include "platform/String.h"
#include "platform/Types.h"
#include "session/SessionState.h"
#include "utillib/ClassRef.h"

class CDataHandler;
class CAllHistoryPageLogic;
class CDTCPageLogic;
class CDriveRecorderPageLogic;
class CFunctionTestPageLogic;
class CDataListPageLogic;
class CInitialSettingsPageLogic;
class CMaintenanceScheduleModePageLogic;
class CRewriteModePageLogic;
class CSimpleDiagnosisPageLogic;

class KVTLL_EXPORT CLogicalManager {
public:
    using ConnectionEventCallback = CSessionState::ConnectionEventCallback;

    // Element names of the model definition (the same as CModelParameter's) and entries of the
    // host profile.
    static const char16_t* const DTC_LIST_NODE_NAME;
    static const char16_t* const HISTORY_LIST_NODE_NAME;
    static const char16_t* const DATALIST_NODE_NAME;
    static const char16_t* const GENERAL_NODE_NAME;
    static const char16_t* const TYPE_PERSISTENT;
    static const char16_t* const PARAMETER_LIST_NODE_NAME;
    static const char16_t* const SIMPLEDIAGNOSIS_NODE_NAME;
    static const char16_t* const INITIALSETTINGS_NODE_NAME;
    static const char16_t* const FUNCTIONALTEST_NODE_NAME;
    static const char16_t* const TABLELIST_NODE_NAME;
    static const char16_t* const DATATESTTABLELIST_NODE_NAME;
    static const char16_t* const COMBO_NODE_NAME;
    static const char16_t* const TYPE_LIST_NODE_NAME;
    static const char16_t* const DEV_INFO_REG_NAME;
    static const char16_t* const DEV_PROTOCOL_KEY_NAME;
    static const char16_t* const DEV_MODEL_VERSION;

    // Registry key of the product's machine-wide settings.
    static const char16_t* const PRODUCT_REG_KEY;
    // Error codes of the start-up (GetErrorCode): no protocol known or no identification
    // reader for it; the interface answered the protocol inquiry with 'E' while a broken
    // connection was being re-established. 2 and 3 are CDeviceIdentifier's, 4 and 5
    // CPathInfo::CheckFoldersAndFiles'.
    static constexpr int ERROR_NO_PROTOCOL = CSessionState::ERROR_NO_PROTOCOL;
    static constexpr int ERROR_UNSERVED_ECU = 9;
    // Return codes of UpdateTargetProtocol().
    static constexpr int STARTUP_OK = 0;
    static constexpr int STARTUP_FAILED = 1;
    static constexpr int STARTUP_MODEL_NAME_UNKNOWN = 2;
    // Host profile: the model name the user picked for an ECU sold under several names.
    static const char16_t* const INPUT_INFO_SECTION;    // "InputInfo"
    static const char16_t* const MODEL_NAME_ENTRY;      // "Model Name"

    // Number of texts the host may set (SetHostText / GetHostText, 1 based).
    static constexpr int HOST_TEXT_COUNT = CSessionState::HOST_TEXT_COUNT;

    static CLogicalManager* GetInstance();
    // The instance when there is one, without creating it (for shutdown paths).
    static CLogicalManager* GetExistingInstance() { return ms_pInstance; }
    // Deleting the instance runs DestroyLogicalObjects and clears the instance pointer.
    virtual ~CLogicalManager();
    CLogicalManager(const CLogicalManager&) = delete;
    CLogicalManager& operator=(const CLogicalManager&) = delete;

    // Creates the page logics, reads the product catalogue and lists the installed
    // products: 1 when at least one product folder is installed and the catalogue holds at
    // least one product.
    int InitialUpdate();
    // Releases what the manager built: the page logics, installed product records, the
    // device manager (its read thread stopped first), the data handler, the paths.
    void DestroyLogicalObjects();

    // The page logics (owned; null before InitialUpdate and after DestroyLogicalObjects).
    CDTCPageLogic* GetDTCPageLogic() const { return m_pDTCPageLogic; }
    CAllHistoryPageLogic* GetAllHistoryPageLogic() const { return m_pAllHistoryPageLogic; }
    CDriveRecorderPageLogic* GetDriveRecorderPageLogic() const { return m_pDriveRecorderPageLogic; }
    CDataListPageLogic* GetDataListPageLogic() const { return m_pDataListPageLogic; }
    CSimpleDiagnosisPageLogic* GetSimpleDiagnosisPageLogic() const { return m_pSimpleDiagnosisPageLogic; }
    CInitialSettingsPageLogic* GetInitialSettingsPageLogic() const { return m_pInitialSettingsPageLogic; }
    CFunctionTestPageLogic* GetFunctionTestPageLogic() const { return m_pFunctionTestPageLogic; }
    CRewriteModePageLogic* GetRewriteModePageLogic() const { return m_pRewriteModePageLogic; }
    CMaintenanceScheduleModePageLogic* GetMaintenanceScheduleModePageLogic() const {
        return m_pMaintenanceScheduleModePageLogic;
    }

    // Start-up of a diagnosis with a connected interface: asks for the protocol (the one
    // stored in the host profile when the interface does not answer), installs its device
    // and data handler, identifies the ECU (up to five attempts), sets the model's paths
    // and reads its definition. STARTUP_OK; STARTUP_FAILED with the reason in the error
    // code; STARTUP_MODEL_NAME_UNKNOWN when the catalogue gives the ECU several model
    // names and the host's "Model Name" is none of them (the host then picks one and
    // calls InitializeDeviceSettings with it).
    int UpdateTargetProtocol();
    // Start-up for a model chosen by name (blanks around it ignored, letter case counts),
    // without the protocol inquiry: "QR310", "TWX2280e" and "PZ400" set their protocol,
    // model file and category; any other name keeps those of before. Always 1.
    int UpdateTargetProtocol(CString strModel);
    // The names UpdateTargetProtocol(CString) knows, for a host to offer or check.
    static CStringArray GetModelsChosenByName();
    // Start-up for a product of the catalogue chosen by one of its names (blanks around it
    // ignored), without the protocol inquiry: the product's protocol, model file and
    // category, then as UpdateTargetProtocol(CString). Always 1.
    int UpdateTargetProduct(const CDeviceInfo& product, CString strName);
    // The code byte the interface answered the last start-up's protocol inquiry with ('S',
    // 'K', 'C', 'E' or a code this library does not serve), 0 when it did not answer.
    unsigned char GetInquiryAnswer() const { return m_inquiryAnswer; }
    // Paths of the model, folder check, the re-establishment hook, model definition,
    // connected state and the stored protocol: 0, or 1 when the installation's folders or
    // files are missing (error code 4 or 5).
    int InitializeDeviceSettings(CString strDeviceName);
    // One identification attempt of the ECU (see CDeviceIdentifier): 1 or 0.
    int ReadTargetDeviceName();
    // After a failed exchange: checks on a fresh port that the interface still names the
    // same protocol and the same ECU answers, and brings the device back: 1 then; 0
    // otherwise, with the device-changed flag raised when another protocol or ECU answers.
    int ReestablishConnection();
    // The protocol of the last successful start-up ("ProtocolCode" of "DeviceInfo" in the
    // host profile), 0 when none is stored.
    int GetLastDeviceProtocol();
    void SaveLastDeviceProtocol(int nProtocol);
    // A new data handler for the target protocol (null for a protocol without one),
    // owned by the caller.
    CDataHandler* CreateDataHandler();
    // The connection-wide data handler; ask for it each time, a start-up replaces it.
    CDataHandler* GetDataHandler() const { return m_pDataHandler; }

    // Catalogue and installed products.
    // Appends the names of the product folders under the configuration folder, except
    // "Others", in the order the file system gives them.
    void ReadInstalledProducts(CStringArray& arrProducts);
    // Reads a product's identification codes from the first element of its own model
    // definition, CONF/<product>/Operation/<file>: the file the catalogue names for a
    // product of that name, else "<product>.xml". Nothing happens when it does not exist.
    void ReadProductCodeInfo(CString& strProduct, CDeviceInfo& info);
    // The codes of every installed product, read afresh from their own files into the
    // list GetInstalledProductInfo returns (in place of the previous one).
    void UpdateProductList();
    const CArray<CDeviceInfo*, CDeviceInfo*>& GetInstalledProductInfo() const { return m_arrInstalledProducts; }

    // Device and connection.
    CDeviceInfoList* GetDeviceInfoList() { return &m_deviceInfoList; }
    CDeviceInfo* GetDeviceInfo() { return &m_deviceInfo; }
    void SetDeviceInfo(const CDeviceInfo& info) { m_deviceInfo = info; }
    const char16_t* GetDeviceName() const { return m_session.GetDeviceName(); }
    const char16_t* GetDeviceImage() const;
    int GetTargetProtocol() const { return m_session.GetTargetProtocol(); }
    // Set by the start-up of a diagnosis once the interface has named its protocol.
    void SetTargetProtocol(int nProtocol) { m_session.SetTargetProtocol(nProtocol); }
    int IsConnectedToDevice() const;
    // Returns the flag and clears it.
    int GetDeviceChanged() { return m_bDeviceChanged.exchange(0); }
    void SetDeviceChanged(int bChanged) { m_bDeviceChanged = bChanged; }
    void SetConnectionEventCallBack(ConnectionEventCallback pfn, void* pContext) {
        m_session.SetConnectionEventCallBack(pfn, pContext);
    }
    // Called by the CAN side (on its own thread): 1 connection up, 0 lost.
    void OnConnectEvent(int nState) { m_session.OnConnectEvent(nState); }
    const char16_t* GetParameterFileName() const { return m_strParameterFileName; }
    void SetParameterFileName(const char16_t* pszName) { m_strParameterFileName = pszName; }

    // The user history (owned; created with the manager, read and written when the host asks).
    CUserHistoryManager* GetUserHistoryManager() const { return m_pUserHistoryManager.Get(); }

    // The model definition (owned, reference-counted) and shortcuts into it; see
    // CModelParameter. The definitions live in LogicalManagerModel.cpp.
    CModelParameter* GetModelParameter() { return m_pModelParameter.Get(); }
    // Takes a reference on p and drops the one on the model held so far; a null p is ignored.
    void SetModelParameter(CModelParameter* p);
    CPtrArray* GetDTCList();
    CHistoryList* GetHistoryList();
    CHistoryList* GetDriveRecorderList();
    CKVTDataList* GetDataList();
    CKVTDataList* GetSimpleDiagnosisDataList();
    CKVTDataList* GetInitialSettingDataList();
    CKVTDataTypeList* GetDataTypeList();
    CKVTDataTestList* GetInitialSettingDataTestList();
    CKVTDataTestList* GetFunctionalTestDataTestList();
    CParameterList* GetParamList();
    CRewriteParameterList* GetRewriteModeList();
    int HasFeature(CModelParameter::PARAM_TYPE eParam, CModelParameter::FEATURE_TYPE eFeature);
    int GetPageActive(int nPage);
    void SetReadType(CModelParameter::READ_TYPE eType);
    // Reads the model file of the current paths for the target protocol.
    void ReadParam();

    // Shared state of the page logics.
    void SetErrorCode(int nCode) { m_session.SetErrorCode(nCode); }
    int GetErrorCode() const { return m_session.GetErrorCode(); }
    void SetCommunicationBusy(int bBusy) { m_session.SetCommunicationBusy(bBusy); }
    int GetCommunicationBusy() const { return m_session.GetCommunicationBusy(); }
    void SetDTCCount(int nCount) { m_session.SetDTCCount(nCount); }
    int GetDTCCount() const { return m_session.GetDTCCount(); }
    void SetHistoryDTCNum(CString strNum) { m_session.SetHistoryDTCNum(strNum); }
    CString GetLatestDTCNum() const { return m_session.GetLatestDTCNum(); }
    void SetCategoryCode(DWORD dwCode) { m_dwCategoryCode = dwCode; }
    DWORD GetCategoryCode() const { return m_dwCategoryCode; }
    int GetHasEQVFolder() const { return m_bHasEQVFolder; }

    // Texts the host sets (1 to 7); the library only reads them. Other indices are ignored
    // and read as empty text.
    void SetHostText(int nIndex, const CString& strText) { m_session.SetHostText(nIndex, strText); }
    CString GetHostText(int nIndex) const { return m_session.GetHostText(nIndex); }

    // CAN timing values of the product catalogue, in milliseconds, and the retry count.
    int GetResponseTimeout() const { return m_session.GetResponseTimeout(); }
    int GetRequestTimeout() const { return m_session.GetRequestTimeout(); }
    int GetReadTimeout() const { return m_session.GetReadTimeout(); }
    int GetDeviceIdentificationTimeout() const { return m_session.GetDeviceIdentificationTimeout(); }
    int GetRetryCount() const { return m_session.GetRetryCount(); }
    void SetResponseTimeout(int nMs) { m_session.SetResponseTimeout(nMs); }
    void SetRequestTimeout(int nMs) { m_session.SetRequestTimeout(nMs); }
    void SetReadTimeout(int nMs) { m_session.SetReadTimeout(nMs); }
    void SetDeviceIdentificationTimeout(int nMs) { m_session.SetDeviceIdentificationTimeout(nMs); }
    void SetRetryCount(int nCount) { m_session.SetRetryCount(nCount); }

    // Taken by the data handlers around each request/response sequence.
    CTimedCriticalSection& GetCommunicationLock() { return m_session.GetCommunicationLock(); }

    // The state the layers below share (see CSessionState).
    CSessionState& GetSessionState() { return m_session; }

    // Full path of a report image:
    // <folder>/<yymmdd>_<hhmmss>_<kind>_<name>_<category>_<device>_<frame1><frame2>.jpg
    // Kind, name, device and the frame numbers are each kept to one file-name component.
    static void GetReportFilename(CPathInfo::PATH_TYPE eType, const char16_t* pszKind, const char16_t* pszName,
                                  CString& strFile);

    // Internal mode: 1 standard; 0 and 2 internal levels (see CheckMode of the model).
    int GetInternalMode() const { return m_session.GetInternalMode(); }
    // Reads the access code from the machine part of the registry and sets the level.
    void SetInternalMode();
    // Each character XORed with the key.
    static CString DecryptText(const CString& strIn, BYTE key);

protected:
    CLogicalManager();
    // One page logic of each kind, kept where there is none.
    void CreateLogicalObjects();
    // Model file := the paths' model definition file; 1 when it was read.
    int ReadParameter();
    // Replaces the data handler by one for the target protocol; on CAN it becomes the
    // device's frame sink.
    void InitializeCommDataHandler();

private:
    void ClearInstalledProductInfo();
    // Deletes the data handler once no read thread can reach it any more.
    void DeleteDataHandler();
    // When the catalogue names the ECU with several model names: the host's "Model Name"
    // when it is one of them, else empty.
    CString PickModelName() const;
    // The re-establishment's work, under the exchange lock.
    int ReestablishConnectionLocked();
    // The start-up of a model chosen by name once its protocol, model file and category
    // are set.
    int StartChosenModel(const CString& strModel);

    CSessionState m_session;
    BYTE m_byScrambleKey = 0;
    CString m_strParameterFileName;
    CDeviceInfoList m_deviceInfoList;
    int m_bHasEQVFolder = 0;
    unsigned char m_inquiryAnswer = 0;
    DWORD m_dwCategoryCode = 0;
    CDeviceInfo m_deviceInfo;
    std::atomic<int> m_bDeviceChanged{0};
    CArray<CDeviceInfo*, CDeviceInfo*> m_arrInstalledProducts;
    CDataHandler* m_pDataHandler = nullptr;   // owned
    CDTCPageLogic* m_pDTCPageLogic = nullptr;   // owned
    CAllHistoryPageLogic* m_pAllHistoryPageLogic = nullptr;         // owned
    CDriveRecorderPageLogic* m_pDriveRecorderPageLogic = nullptr;   // owned
    CDataListPageLogic* m_pDataListPageLogic = nullptr;                 // owned
    CSimpleDiagnosisPageLogic* m_pSimpleDiagnosisPageLogic = nullptr;   // owned
    CInitialSettingsPageLogic* m_pInitialSettingsPageLogic = nullptr;   // owned
    CFunctionTestPageLogic* m_pFunctionTestPageLogic = nullptr;         // owned
    CRewriteModePageLogic* m_pRewriteModePageLogic = nullptr;                          // owned
    CMaintenanceScheduleModePageLogic* m_pMaintenanceScheduleModePageLogic = nullptr;  // owned
    int m_bReestablishing = 0;                // under the device manager's exchange lock

    CClassRef<CModelParameter> m_pModelParameter;
    CClassRef<CUserHistoryManager> m_pUserHistoryManager;
    static CLogicalManager* ms_pInstance;
};
