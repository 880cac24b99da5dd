// Words of the network store protocol that the store and its request pool
// both speak: the commands, the reply words and the status record of a
// queued request.
#pragma once

// Commands and reply words of the protocol.
inline constexpr char kCmdNameList[] = "name_list";
inline constexpr char kCmdGetItem[] = "get_item";
inline constexpr char kCmdUpdateInsert[] = "update_insert";
inline constexpr char kCmdDeleteItem[] = "delete_item";
inline constexpr char kCmdGetPara[] = "get_item_para";
inline constexpr char kCmdUpdatePara[] = "update_insert_para";
inline constexpr char kReplyError[] = "ERROR";
inline constexpr char kReplyNone[] = "NONE";

// Status record of a queued request.
inline constexpr char kLoadStatusName[] = "LOAD_STATUS";
inline constexpr char kLoadProcessName[] = "LOAD_PROCESS";
inline constexpr char kLoadStatusWaiting[] = "LOAD_STATUS_WAITING";
inline constexpr char kLoadStatusLoading[] = "LOAD_STATUS_LOADING";
