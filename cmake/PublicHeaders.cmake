# The headers a host includes, as <kvtll/...>: the manager, the device manager, paths,
# catalogue, helpers, the model classes a host walks, values and formulas, the data-list
# and DTC pages with their progress convention, the CSV files and log header, the user
# history and report profile, and the platform types their declarations use.
# Every other header is internal and not installed. cmake/InstallPublicHeaders.cmake
# refuses a list that includes an internal header.
set(KVTLL_PUBLIC_HEADERS
  platform/Collections.h platform/DateTime.h platform/Export.h platform/HostProfile.h
  platform/ModuleFolder.h platform/RegistryKey.h platform/String.h platform/StringFormat.h
  platform/Sync.h platform/ThreadSafety.h platform/TimedCriticalSection.h platform/Types.h
  utillib/ClassBase.h utillib/ClassRef.h
  formula/FormulaTranslator.h formula/FormulaVariables.h
  session/Protocol.h session/SessionState.h
  env/PathInfo.h env/Utility.h
  comm/CommunicationDevice.h comm/DeviceManager.h comm/Logger.h
  model/ComboDefinition.h model/DTCItem.h model/DTCList.h model/FeatureList.h
  model/HistoryItem.h model/HistoryList.h model/KVTCommandList.h model/KVTDataGroup.h
  model/KVTDataItem.h model/KVTDataList.h model/KVTDataNode.h model/KVTDataTestItem.h
  model/KVTDataTestList.h model/KVTDataType.h model/KVTDataTypeList.h model/KVTXmlNode.h
  model/ModelParameter.h model/ParameterItem.h model/ParameterList.h
  model/RewriteParameter.h model/RewriteParameterList.h model/TKVTDataTestGroup_Item.h
  catalogue/DeviceInfo.h catalogue/DeviceInfoList.h
  values/OfflineParameterItemValue.h values/ParameterItemValue.h values/RewriteParameterItemValue.h
  files/CSVReader.h files/CSVWriter.h files/LogDataNode.h
  files/UserHistoryManager.h files/UserHistoryNodes.h
  files/ServiceReportProfileManager.h files/ServiceReportProfileItem.h
  pages/DataListPageLogic.h pages/DTCBase.h pages/DTCPageLogic.h pages/PageProgress.h
  pages/FreezePageLogic.h pages/AllHistoryPageLogic.h pages/DriveRecorderPageLogic.h
  protocols/HandlerProgress.h protocols/DTCDataHandler.h protocols/DriveRecorderDataHandler.h
  protocols/FunctionalTestDataHandler.h protocols/NamedTestCommand.h pages/FunctionTestPageLogic.h
  protocols/eqv/eQVBinaryFileParser.h protocols/eqv/eQVSerialDataManager.h
  pages/InitialSettingsPageLogic.h pages/SimpleDiagnosisPageLogic.h pages/UpdateCB.h
  pages/RewriteModePageLogic.h
  core/LogicalManager.h
)
