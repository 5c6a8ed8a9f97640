import { describe, expect, it } from 'vitest'
import { latestConversations, packChatFigures } from './chatStatistics.ts'
import type { HubConversation, UpscalePack } from '../../types/records.ts'

function pack(messages: number, participants: number): UpscalePack {
  return { id: 5, chat_messages_total: messages, chat_participants_total: participants } as UpscalePack
}

function conversation(extra: Partial<HubConversation>): HubConversation {
  return { upscale_pack_id: 5, last_message_at: '2026-12-01T10:00:00Z', messages_total: 0, participants: [], buyer: null, seller: null, ...extra }
}

describe('pack chat figures', () => {
  it.each([
    ['no conversation keeps the pack totals', [], pack(3, 4), { messages: 3, participants: 4 }],
    ['a conversation raises the totals', [conversation({ messages_total: 9, participants: [1, 2, 3] })], pack(3, 1), { messages: 9, participants: 3 }],
    ['the pack totals win when larger', [conversation({ messages_total: 2, participants: 1 })], pack(8, 6), { messages: 8, participants: 6 }],
    ['an empty conversation counts one participant', [conversation({ messages_total: 1 })], pack(0, 0), { messages: 1, participants: 1 }],
    ['buyer and seller count two', [conversation({ messages_total: 1, buyer: {}, seller: {} })], pack(0, 0), { messages: 1, participants: 2 }],
    [
      'the most recent conversation counts, not the sum',
      [
        conversation({ messages_total: 50, participants: 9, last_message_at: '2026-10-01T00:00:00Z' }),
        conversation({ messages_total: 4, participants: 2, last_message_at: '2026-12-02T00:00:00Z' }),
        conversation({ upscale_pack_id: 6, messages_total: 70 }),
      ],
      pack(0, 0),
      { messages: 4, participants: 2 },
    ],
  ])('%s', (_name, conversations, record, figures) => {
    expect(packChatFigures(record, latestConversations(conversations))).toEqual(figures)
  })
})
