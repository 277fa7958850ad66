// Stream access of the JPEG codec: the caller's callback when one is given,
// the platform streams otherwise.
#include "codecs/jpeg/jpg_frame.h"
#include "qmstream.h"

// Routes stream operations to the caller's callback or, without one, to the platform stream
// functions. A callback gets an operation code, the stream and a pointer to its arguments if it
// has some, and its result is returned unchanged. A null stream gives 0 before either is reached.
MLong JpgStreamRead(MVoid *stream, MVoid *buffer, MLong count, JpgStreamFn callback) {
  if (stream == MNull) return 0;
  if (callback == MNull) return MStreamRead(stream, buffer, count);
  // Lives in this stack frame, so the callback may use it only during the call.
  JpgStreamIoArgs args = {buffer, count};
  return callback(QJL_JPG_STREAM_READ, stream, &args);
}

MLong JpgStreamWrite(MVoid *stream, const MVoid *buffer, MLong count, JpgStreamFn callback) {
  if (stream == MNull) return 0;
  if (callback == MNull) return MStreamWrite(stream, buffer, count);
  // The struct is shared with reading, so const is cast away; a write callback must not change the
  // buffer.
  JpgStreamIoArgs args = {const_cast<MVoid *>(buffer), count};
  return callback(QJL_JPG_STREAM_WRITE, stream, &args);
}

MLong JpgStreamSeek(MVoid *stream, MLong origin, MLong offset, JpgStreamFn callback) {
  if (stream == MNull) return 0;
  if (callback == MNull) return MStreamSeek(stream, static_cast<MDWord>(origin), offset);
  JpgStreamSeekArgs args = {origin, offset};
  return callback(QJL_JPG_STREAM_SEEK, stream, &args);
}

MLong JpgStreamTell(MVoid *stream, JpgStreamFn callback) {
  if (stream == MNull) return 0;
  if (callback == MNull) return MStreamTell(stream);
  return callback(QJL_JPG_STREAM_TELL, stream, MNull);
}

MLong JpgStreamFlush(MVoid *stream, JpgStreamFn callback) {
  if (stream == MNull) return 0;
  if (callback == MNull) return MStreamFlush(stream);
  return callback(QJL_JPG_STREAM_FLUSH, stream, MNull);
}
