#!/usr/bin/env bash
# Trains the six smile and eye blobs into smileblink/data/ with the
# settings they were committed with; the checkpoints in
# tools/cascade_trainer/checkpoints/ let an interrupted run resume (a model
# whose checkpoint is complete is only calibrated again, to the same bytes).
#
#   bash tools/cascade_trainer/train_blobs.sh BUILD_DIR [MODEL ...]
#
# BUILD_DIR holds blob_extract and blob_train (a host build). The band
# files are made first when missing (decode_sets.py, blob_extract) in
# BUILD_DIR/blob_samples from the face data beside the source tree.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd); shift
models=("$@")
[ ${#models[@]} -gt 0 ] || models=(cascSmile26 cascSmile27 cascSmile28 cascSmile30 cascEye cascKidSmileOnly32)
data=${QM_DATA_DIR:-$src/../shared/data}
samples=$build/blob_samples
threads=${THREADS:-5}
ckpt=$src/tools/cascade_trainer/checkpoints
mkdir -p "$samples" "$ckpt"
if [ ! -f "$samples/smile_bands.bin" ] || [ ! -f "$samples/eye_bands.bin" ]; then
  /usr/bin/python3 "$src/tools/cascade_trainer/decode_sets.py" "$data" "$samples"
  "$build/tools/cascade_trainer/blob_extract" "$data" "$samples" "$samples" "$threads"
fi
out=$src/smileblink/data
mkdir -p "$out"
common=(--seed 1 --threads "$threads" --candidates 10000 --positives 20000 --negatives 20000
        --validation 6000)
smile=(--bands "$samples/smile_bands.bin" --hit-rate 0.95 --box-share 0.5)
for m in "${models[@]}"; do
  case $m in
    cascSmile26) extra=("${smile[@]}" --calibrate-level 0:0.25 --calibrate-level 1:0.22) ;;
    cascSmile27) extra=("${smile[@]}" --calibrate-level 2:0.15) ;;
    cascSmile28) extra=("${smile[@]}" --calibrate-level 3:0.10) ;;
    cascSmile30) extra=("${smile[@]}" --calibrate-level 4:0.06) ;;
    cascEye) extra=(--bands "$samples/eye_bands.bin" --hit-rate 0.95 --box-share 0.3
                    --whole-negative-bands 1 --calibrate-eye 0.18 --calibrate-stages 4) ;;
    cascKidSmileOnly32)
      extra=("${smile[@]}" --calibrate-level 1:0.05
             --second-chance "0:$out/cascSmile26.bin" --second-chance "1:$out/cascSmile26.bin"
             --second-chance "2:$out/cascSmile27.bin" --second-chance "3:$out/cascSmile28.bin"
             --second-chance "4:$out/cascSmile30.bin") ;;
    *) echo "unknown model $m"; exit 2 ;;
  esac
  echo "== $m"
  start=$(date +%s)
  "$build/tools/cascade_trainer/blob_train" --model "$m" --out "$out/$m.bin" \
    --checkpoint "$ckpt/$m.bin" "${common[@]}" "${extra[@]}"
  echo "$m trained in $(( $(date +%s) - start )) s"
done
